#!/bin/bash
# Times vendrix-reduce against ImageMagick (convert +dither -colors 256) and pngquant --nofs 256
# on 24-bit test images of 1024 x 1024 and 4096 x 4096, photograph-like and tileset-like.
#
# usage: bench/compare.sh [IMAGE.bmp ...]
#   Without arguments the images are made by bench/make_images.py (Pillow) in the work folder.
#   Builds Release in build-bench (or $VENDRIX_BENCH_BUILD) first. Prints each tool's wall time,
#   its ratio to vendrix-reduce and its peak memory (/usr/bin/time -v).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VENDRIX_BENCH_BUILD:-$root/build-bench}
work=${VENDRIX_BENCH_WORK:-$build/compare}
convert=/usr/bin/convert
pngquant=$(command -v pngquant || true)
python=/usr/bin/python3

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDRIX_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j2 --target vendrix-reduce >/dev/null
reduce=$build/cli/vendrix-reduce
mkdir -p "$work"

images=("$@")
if [ ${#images[@]} -eq 0 ]; then
    for size in 1024 4096; do
        if [ ! -f "$work/photo-$size.bmp" ] || [ ! -f "$work/tiles-$size.bmp" ]; then
            "$python" "$root/bench/make_images.py" "$size" "$work"
        fi
        images+=("$work/photo-$size.bmp" "$work/tiles-$size.bmp")
    done
fi

# Runs a command under /usr/bin/time -v; sets seconds and peak_kb.
measure() {
    local log=$work/time.log
    if ! /usr/bin/time -v -o "$log" "$@" >/dev/null 2>"$work/stderr.log"; then
        echo "failed: $*" >&2
        cat "$work/stderr.log" >&2
        seconds=nan
        peak_kb=0
        return
    fi
    local elapsed
    elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")
    seconds=$(awk -v t="$elapsed" 'BEGIN { n = split(t, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.3f", s }')
    peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0 && a != "nan") printf "%.2f", a / b; else print "-" }'; }

printf '%-16s %8s %-26s %9s %9s %10s\n' image colors tool seconds "x vendrix" "peak MiB"
for image in "${images[@]}"; do
    name=$(basename "$image" .bmp)
    colors=$("$convert" "$image" -format '%k' info:)
    png=$work/$name.png
    # pngquant reads PNG only: convert outside the timing.
    [ -f "$png" ] || "$convert" "$image" "$png"

    measure "$reduce" --quiet "$image" "$work/$name-vendrix.bmp"
    vendrix_s=$seconds
    printf '%-16s %8s %-26s %9s %9s %10s\n' "$name" "$colors" vendrix-reduce "$seconds" 1.00 $((peak_kb / 1024))

    measure "$convert" "$image" +dither -colors 256 "$work/$name-convert.bmp"
    printf '%-16s %8s %-26s %9s %9s %10s\n' "" "" "convert +dither -colors 256" "$seconds" "$(ratio "$seconds" "$vendrix_s")" $((peak_kb / 1024))

    if [ -n "$pngquant" ]; then
        measure "$pngquant" --nofs --force --output "$work/$name-pngquant.png" 256 "$png"
        printf '%-16s %8s %-26s %9s %9s %10s\n' "" "" "pngquant --nofs 256" "$seconds" "$(ratio "$seconds" "$vendrix_s")" $((peak_kb / 1024))
    fi
    source_bytes=$(stat -c %s "$image")
    result_bytes=$(stat -c %s "$work/$name-vendrix.bmp")
    printf '%-16s %8s %-26s %s\n' "" "" "memory budget" "3 x (source + result) = $(((source_bytes + result_bytes) * 3 / 1048576)) MiB"
done

# Real tilesets reduced together to one shared palette (-o): wesnoth-1.16-data's water tiles
# (scripts/install-deps --bench installs them), every pixel of every tile counted alike.
tilesets=/usr/share/games/wesnoth/1.16/data/core/images/terrain/water
if [ ${#@} -eq 0 ]; then
    [ -d "$tilesets" ] || { echo "compare.sh: $tilesets is missing (scripts/install-deps --bench)" >&2; exit 1; }
    rm -rf "$work/shared" && mkdir -p "$work/shared"
    tiles=("$tilesets"/*.png)
    measure "$reduce" --quiet --transparent 0 -o "$work/shared" "${tiles[@]}"
    printf '%-16s %8s %-26s %9s %9s %10s\n' wesnoth-water "${#tiles[@]} png" "vendrix-reduce -o (shared)" "$seconds" - $((peak_kb / 1024))
fi
