#!/usr/bin/env bash
# Shows what --refine changes on a real tileset: the source, the exact reduction and the refined
# one, side by side and enlarged 4 times, in one PNG.
#
#   bench/side-by-side.sh [TILESET.png] [OUT.png]
#
# The default tileset is a sheet of wesnoth-1.16-data's grey cobble tiles (scripts/install-deps
# --bench installs the package); the default output is side-by-side.png in the current folder.
# Uses build/cli/vendrix-reduce (./scripts/test or ./scripts/run builds it) and ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reduce=$root/build/cli/vendrix-reduce
tiles=/usr/share/games/wesnoth/1.16/data/core/images/terrain/castle
output=${2:-side-by-side.png}
[ -x "$reduce" ] || { echo "side-by-side.sh: $reduce is missing (run ./scripts/test first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -n "${1:-}" ]; then
    convert "$1" -background '#202020' -alpha remove -type TrueColor "$work/source.png"
else
    [ -d "$tiles" ] || { echo "side-by-side.sh: $tiles is missing (scripts/install-deps --bench)" >&2; exit 1; }
    # Sixteen cobble tiles in one sheet on a dark ground, opaque, so that both modes see the same
    # pixels.
    mapfile -t sheet < <(find "$tiles" -name 'cobbles*.png' | sort | head -n 16)
    montage "${sheet[@]}" -tile 4x -geometry +0+0 -background '#202020' "$work/sheet.png"
    convert "$work/sheet.png" -background '#202020' -alpha remove -type TrueColor "$work/source.png"
fi
"$reduce" --quiet "$work/source.png" "$work/exact.png"
"$reduce" --quiet --refine "$work/source.png" "$work/refined.png"
convert "$work/source.png" "$work/exact.png" "$work/refined.png" -filter point -resize 400% \
    -bordercolor white -border 4 +append "$output"
for mode in exact refined; do
    printf '%-8s %s dB\n' "$mode" "$(compare -metric PSNR "$work/source.png" "$work/$mode.png" null: 2>&1 || true)"
done
echo "side-by-side.sh: wrote $output (source | exact | refined)"
