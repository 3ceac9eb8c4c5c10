#!/bin/bash
# Times vendrix-reduce --refine --color-space oklab against --refine (RGB) on large images: the two
# runs of a pair one right after the other (which goes first alternates) and the ratio taken pair
# by pair, so that a figure holds while the machine's speed drifts. Prints for each image the median wall and CPU (user + system)
# seconds of each mode, the medians of the pairs' ratios, and the load average before and after
# (on a busy machine, the CPU ratio is the steadier one).
#
# usage: bench/oklab_time.sh [IMAGE...]
#
# Default image: photo-kleiber-4096.bmp in bench/quality.sh's work folder (build-bench/quality, or
# $VENDRIX_BENCH_WORK). $VENDRIX_BENCH_RUNS pairs (default 9). The program timed is
# $VENDRIX_BENCH_REDUCE, or else the bench build's vendrix-reduce (built here). Times come from
# /usr/bin/time.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VENDRIX_BENCH_BUILD:-$root/build-bench}
work=${VENDRIX_BENCH_WORK:-$build/quality}
runs=${VENDRIX_BENCH_RUNS:-9}
[ -x /usr/bin/time ] || { echo "oklab_time.sh: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

if [ $# -eq 0 ]; then
    set -- "$work/photo-kleiber-4096.bmp"
fi
for image in "$@"; do
    [ -f "$image" ] || { echo "oklab_time.sh: $image is missing (run bench/quality.sh)" >&2; exit 1; }
done
if [ -n "${VENDRIX_BENCH_REDUCE:-}" ]; then
    reduce=$VENDRIX_BENCH_REDUCE
else
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDRIX_BUILD_APP=OFF >/dev/null
    cmake --build "$build" -j2 --target vendrix-reduce >/dev/null
    reduce=$build/cli/vendrix-reduce
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs one mode on IMAGE and appends "wall cpu" to FILE.
timed() { # FILE IMAGE OPTION...
    local file=$1 image=$2
    shift 2
    /usr/bin/time -f '%e %U %S' -o "$scratch/time" "$reduce" --quiet --refine "$@" "$image" "$scratch/out.bmp"
    awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$scratch/time" >>"$file"
}
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-24s %5s %15s %15s %13s %13s  %s\n' image pairs "rgb wall/cpu" "oklab wall/cpu" "ratio wall" "ratio cpu" "load before -> after"
for image in "$@"; do
    before=$(cut -d' ' -f1-3 /proc/loadavg)
    rm -f "$scratch/rgb" "$scratch/oklab"
    timed "$scratch/rgb" "$image"  # warm-up: the source in the page cache
    rm -f "$scratch/rgb"
    # The mode that runs first alternates from pair to pair.
    for pair in $(seq "$runs"); do
        if [ $((pair % 2)) -eq 1 ]; then
            timed "$scratch/rgb" "$image"
            timed "$scratch/oklab" "$image" --color-space oklab
        else
            timed "$scratch/oklab" "$image" --color-space oklab
            timed "$scratch/rgb" "$image"
        fi
    done
    after=$(cut -d' ' -f1-3 /proc/loadavg)
    paste -d' ' "$scratch/rgb" "$scratch/oklab" >"$scratch/pairs"
    rgbWall=$(cut -d' ' -f1 "$scratch/rgb" | median)
    rgbCpu=$(cut -d' ' -f2 "$scratch/rgb" | median)
    oklabWall=$(cut -d' ' -f1 "$scratch/oklab" | median)
    oklabCpu=$(cut -d' ' -f2 "$scratch/oklab" | median)
    ratioWall=$(awk '{ print $3 / $1 }' "$scratch/pairs" | median)
    ratioCpu=$(awk '{ print $4 / $2 }' "$scratch/pairs" | median)
    printf '%-24s %5s %15s %15s %13s %13s  %s -> %s\n' "$(basename "$image")" "$runs" "$rgbWall/$rgbCpu" \
        "$oklabWall/$oklabCpu" "$ratioWall" "$ratioCpu" "$before" "$after"
done
