#!/usr/bin/env bash
# The figures of tile sub-palettes: exact packing of tilesets drawn from K overlapping base
# palettes (into K sub-palettes, and refused with K - 1), and on crops of game tilesets at 16
# sub-palettes of 16 colors and 16 x 16 tiles the PSNR against the simple baseline
# (tile_baseline.py) and the plain 256-color run, with the time of each run.
#
#   bench/tiles.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
reduce=$1/cli/vendrix-reduce
work=${2:-$(mktemp -d)}
metrics=${METRICS:-/work/shared/metrics/imgmetrics.py}
/usr/bin/python3 "$here/tile_images.py" "$work/img" >/dev/null

seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }

echo "exact packing (8x8 tiles, sub-palettes of 16):"
for k in 4 8 16; do
  src=$work/img/exact-$k.png
  t=$(seconds "$reduce" -q --strict --tile-palettes "$k" "$src" "$work/exact.png")
  psnr=$("$reduce" -q --stats --tile-palettes "$k" "$src" "$work/exact.png" | sed -n 's/^PSNR: //p')
  if "$reduce" -q --strict --tile-palettes $((k - 1)) "$src" "$work/fewer.png" 2>/dev/null; then fewer=packed; else fewer=refused; fi
  echo "  K=$k: into $k sub-palettes PSNR $psnr, ${t} s; into $((k - 1)): $fewer"
done

echo "game tilesets (16 sub-palettes of 16, 16x16 tiles): PSNR dB baseline / tiles / plain 256, seconds tiles / plain"
for src in "$work"/img/real.*.png; do
  name=$(basename "$src" .png)
  /usr/bin/python3 "$here/tile_baseline.py" "$src" "$work/base.png" 16 16 16
  tt=$(seconds "$reduce" -q --tile-palettes 16 --tile-size 16x16 "$src" "$work/tiles.png")
  tp=$(seconds "$reduce" -q "$src" "$work/plain.png")
  psnr=$(/usr/bin/python3 "$metrics" "$src" "$work/base.png" "$work/tiles.png" "$work/plain.png" | awk '{print $1}' | tr '\n' ' ')
  echo "  $name: $psnr  ${tt} / ${tp}"
done
