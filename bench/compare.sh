#!/bin/bash
# Times vendrix-reduce against ImageMagick (convert +dither -colors 256) and pngquant --nofs 256
# on 24-bit test images of 1024 x 1024 and 4096 x 4096, photograph-like and tileset-like.
#
# usage: bench/compare.sh [IMAGE.bmp ...]
#   Without arguments the images are made by bench/make_images.py (Pillow) in the work folder.
#   Builds Release in build-bench (or $VENDRIX_BENCH_BUILD) first. For each image and tool it
#   prints the wall time, the CPU time (user + system), the time as a ratio to vendrix-reduce's,
#   the time as a ratio to a plain ImageMagick copy of the same image (convert IN BMP3:OUT, timed
#   in the same round, so the figure holds on a busy machine) and the peak memory
#   (/usr/bin/time -v). A run that exits non-zero or writes no output shows "failed" and no
#   figures; the script then exits 1 after the table.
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

# Everything one run writes (PNG twins, results, time logs) lives here and goes at exit, so no
# file of an earlier run can stand in for one of this run.
run=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
status=0
measured=0

# Runs OUTPUT COMMAND... under /usr/bin/time -v with its own log; sets ok, seconds, cpu and
# peak_kb. A run that exits non-zero or leaves OUTPUT missing or empty sets ok=0.
measure() {
    local output=$1
    shift
    measured=$((measured + 1))
    local log=$run/time-$measured.log
    local errors=$run/stderr-$measured.log
    rm -f "$output"
    ok=1
    local start end
    start=$(date +%s%N)
    /usr/bin/time -v -o "$log" "$@" >/dev/null 2>"$errors" || ok=0
    end=$(date +%s%N)
    [ -s "$output" ] || ok=0
    seconds=- cpu=- peak_kb=-
    if [ "$ok" -eq 0 ]; then
        echo "failed: $*" >&2
        cat "$errors" >&2
        status=1
        return
    fi
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }')
    cpu=$(awk -F': ' '/User time \(seconds\)|System time \(seconds\)/ { t += $2 } END { printf "%.2f", t }' "$log")
    peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "-" && b != "-" && b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }

line() { printf '%-18s %8s %-28s %8s %7s %9s %7s %9s\n' "$@"; }
# Prints the row of one measurement, given the reference times of its round.
row() {
    local image=$1 colors=$2 tool=$3 s=$4 c=$5 kb=$6 ok=$7 vendrix_s=$8 copy_s=$9
    if [ "$ok" -eq 0 ]; then
        line "$image" "$colors" "$tool" failed - - - -
        return
    fi
    line "$image" "$colors" "$tool" "$s" "$c" "$(ratio "$s" "$vendrix_s")" "$(ratio "$s" "$copy_s")" \
        $((kb / 1024))
}

line image colors tool seconds "cpu s" "x vendrix" "x copy" "peak MiB"
for image in "${images[@]}"; do
    name=$(basename "$image" .bmp)
    if [ ! -f "$image" ]; then
        echo "no such image: $image" >&2
        line "$name" - "(no such image)" failed - - - -
        status=1
        continue
    fi
    colors=$("$convert" "$image" -format '%k' info: 2>/dev/null || echo '?')
    # pngquant reads PNG only: the twin is made from this very image, outside the timing.
    png=$run/$name.png
    twin_ok=1
    "$convert" "$image" "$png" 2>"$run/twin.log" || twin_ok=0

    # Each tool's figures, in the order of the table; the references come first.
    tools=("convert IN BMP3:OUT (copy)" "vendrix-reduce" "convert +dither -colors 256")
    measure "$run/$name-copy.bmp" "$convert" "$image" "BMP3:$run/$name-copy.bmp"
    results=("$ok $seconds $cpu $peak_kb")
    copy_s=$seconds
    measure "$run/$name-vendrix.bmp" "$reduce" --quiet "$image" "$run/$name-vendrix.bmp"
    results+=("$ok $seconds $cpu $peak_kb")
    vendrix_s=$seconds
    vendrix_ok=$ok
    measure "$run/$name-convert.bmp" "$convert" "$image" +dither -colors 256 "$run/$name-convert.bmp"
    results+=("$ok $seconds $cpu $peak_kb")
    if [ -z "$pngquant" ]; then
        echo "pngquant is not installed" >&2
        tools+=("pngquant (not installed)")
        results+=("0 - - -")
        status=1
    elif [ "$twin_ok" -eq 0 ]; then
        echo "failed to make the PNG twin of $image" >&2
        cat "$run/twin.log" >&2
        tools+=("pngquant (no PNG twin)")
        results+=("0 - - -")
        status=1
    else
        tools+=("pngquant --nofs 256")
        measure "$run/$name-pngquant.png" "$pngquant" --nofs --force --output "$run/$name-pngquant.png" 256 "$png"
        results+=("$ok $seconds $cpu $peak_kb")
    fi

    label=$name
    for i in "${!tools[@]}"; do
        read -r ok s c kb <<<"${results[$i]}"
        row "$label" "$colors" "${tools[$i]}" "$s" "$c" "$kb" "$ok" "$vendrix_s" "$copy_s"
        label="" colors=""
    done
    if [ "$vendrix_ok" -eq 1 ]; then
        source_bytes=$(stat -c %s "$image")
        result_bytes=$(stat -c %s "$run/$name-vendrix.bmp")
        printf '%-18s %8s %-28s %s\n' "" "" "memory budget" \
            "3 x (source + result) = $(((source_bytes + result_bytes) * 3 / 1048576)) MiB"
    fi
    rm -f "$run/$name"*
done

# Real tilesets reduced together to one shared palette (-o): wesnoth-1.16-data's water tiles
# (scripts/install-deps --bench installs them), every pixel of every tile counted alike.
tilesets=/usr/share/games/wesnoth/1.16/data/core/images/terrain/water
if [ $# -eq 0 ]; then
    if [ ! -d "$tilesets" ]; then
        echo "compare.sh: $tilesets is missing (scripts/install-deps --bench)" >&2
        line wesnoth-water - "vendrix-reduce -o (shared)" failed - - - -
        status=1
    else
        mkdir -p "$run/shared"
        tiles=("$tilesets"/*.png)
        measure "$run/shared/$(basename "${tiles[0]}")" "$reduce" --quiet --transparent 0 -o "$run/shared" "${tiles[@]}"
        row wesnoth-water "${#tiles[@]} png" "vendrix-reduce -o (shared)" "$seconds" "$cpu" "$peak_kb" "$ok" - -
        rm -rf "$run/shared"
    fi
fi
if [ "$status" -ne 0 ]; then
    echo "some runs failed (see above)" >&2
fi
exit "$status"
