#!/bin/bash
# Times vendrix-reduce (the default run on BMP, PNG in, PNG out, PNG in and out, --refine) against ImageMagick
# (convert +dither -colors 256) and pngquant --nofs 256, each also as a ratio to a plain ImageMagick
# copy of the same image (convert IN BMP3:OUT) timed in the same round, so that a figure holds on a
# busy machine. The images: generated photograph-like and tileset-like ones of 1024 x 1024 and
# 4096 x 4096, two real photographs and a real tile sheet of 4096 x 4096; then real tilesets
# reduced together to one shared palette.
#
# usage: bench/compare.sh [IMAGE.bmp ...]
#   Without arguments the generated images are made by bench/make_images.py (Pillow) and the real
#   ones from Debian packages (scripts/install-deps --bench installs them) in the work folder.
#   Builds Release in build-bench (or $VENDRIX_BENCH_BUILD) first. Every command runs
#   $VENDRIX_BENCH_RUNS times (default 5), the tools in turn within a round; the table shows the
#   median wall time, the median CPU time (user + system), the median ratio to vendrix-reduce's
#   time and to the copy's time of the same round, and the largest peak memory (/usr/bin/time -v).
#   Every command starts after a sync, so that none waits for the data another one wrote.
#   A run that exits non-zero or writes no output shows "failed" and no figures; the script then
#   exits 1 after the table.
#   VENDRIX_BENCH_BEFORE=PATH names an earlier vendrix-reduce (say, built from main): its BMP and PNG
#   runs join the same rounds, so before and after are paired; "x vendrix" stays the ratio to this
#   build's BMP run.
#   VENDRIX_BENCH_ONLY=png keeps the rows of PNG in and out (and the BMP run they are measured
#   against, and the earlier build's), leaving out the peers and --refine.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VENDRIX_BENCH_BUILD:-$root/build-bench}
work=${VENDRIX_BENCH_WORK:-$build/compare}
runs=${VENDRIX_BENCH_RUNS:-5}
convert=/usr/bin/convert
montage=/usr/bin/montage
pngquant=$(command -v pngquant || true)
python=/usr/bin/python3
backgrounds=/usr/share/backgrounds
terrain=/usr/share/games/wesnoth/1.16/data/core/images/terrain

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDRIX_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j2 --target vendrix-reduce >/dev/null
reduce=$build/cli/vendrix-reduce
mkdir -p "$work"
status=0

line() { printf '%-20s %8s %-30s %8s %7s %9s %7s %9s\n' "$@"; }

# Real images, made once: a photograph's centred square scaled to 4096 x 4096, and a sheet of
# wesnoth terrain tiles (whole tiles only, on a dark background) of 4096 x 4096.
real_photo() { # NAME FILE
    local out=$work/$1.bmp
    [ -f "$out" ] && return
    local size
    size=$(/usr/bin/identify -format '%[fx:min(w,h)]' "$backgrounds/$2")
    "$convert" "$backgrounds/$2" -gravity center -crop "${size}x${size}+0+0" +repage -resize '4096x4096!' \
        -type TrueColor "BMP3:$out"
}
real_tiles() { # NAME
    local out=$work/$1.bmp
    [ -f "$out" ] && return
    local files
    mapfile -t files < <(printf '%s\n' "$terrain"/{flat,grass,forest,hills,water,cave,frozen,castle,sand}/*.png |
        LC_ALL=C sort | grep -Ev -- '-(n|ne|nw|s|se|sw|e|w)[-.0-9]' | head -n $((56 * 56)))
    "$montage" "${files[@]}" -background '#2a2a2a' -geometry '72x72+0+0>' -tile 56x56 "$work/$1-sheet.png"
    "$convert" "$work/$1-sheet.png" -background '#2a2a2a' -alpha remove -gravity center -extent 4096x4096 \
        -type TrueColor "BMP3:$out"
    rm -f "$work/$1-sheet.png"
}

images=("$@")
if [ ${#images[@]} -eq 0 ]; then
    for size in 1024 4096; do
        if [ ! -f "$work/photo-$size.bmp" ] || [ ! -f "$work/tiles-$size.bmp" ]; then
            "$python" "$root/bench/make_images.py" "$size" "$work"
        fi
        images+=("$work/photo-$size.bmp" "$work/tiles-$size.bmp")
    done
    if [ -f "$backgrounds/Dragonfly_by_Bolly.jpg" ] && [ -f "$backgrounds/Kleiber_by_Lukas_Baubkus.jpg" ] &&
        [ -d "$terrain/grass" ]; then
        real_photo real-photo-dragonfly-4096 Dragonfly_by_Bolly.jpg
        real_photo real-photo-kleiber-4096 Kleiber_by_Lukas_Baubkus.jpg
        real_tiles real-tiles-wesnoth-4096
        images+=("$work/real-photo-dragonfly-4096.bmp" "$work/real-photo-kleiber-4096.bmp"
            "$work/real-tiles-wesnoth-4096.bmp")
    else
        echo "compare.sh: the real photographs and tiles are missing (scripts/install-deps --bench)" >&2
        line real-images - "(not installed)" failed - - - -
        status=1
    fi
fi

# Everything one run writes (PNG twins, results, time logs) lives here and goes at exit, so no
# file of an earlier run can stand in for one of this run.
run=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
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
    # What the previous command left unwritten is written now, outside the timing: vendrix-reduce
    # syncs what it saves, and on ext4 that sync would also wait for the other command's data.
    sync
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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "-" && b != "-" && b + 0 > 0) printf "%.3f", a / b; else print "-" }'; }
# The median of the numbers given (the mean of the middle two for an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

line image colors tool "seconds" "cpu s" "x vendrix" "x copy" "peak MiB"
for image in "${images[@]}"; do
    name=$(basename "$image" .bmp)
    if [ ! -f "$image" ]; then
        echo "no such image: $image" >&2
        line "$name" - "(no such image)" failed - - - -
        status=1
        continue
    fi
    colors=$("$convert" "$image" -format '%k' info: 2>/dev/null || echo '?')
    # pngquant and the PNG path read PNG: the twin is made from this very image, outside the timing.
    png=$run/$name.png
    twin_ok=1
    "$convert" "$image" "$png" 2>"$run/twin.log" || twin_ok=0
    if [ "$twin_ok" -eq 0 ]; then
        echo "failed to make the PNG twin of $image" >&2
        cat "$run/twin.log" >&2
        status=1
    fi

    # The tools of the table, in order; the references come first.
    tools=("convert IN BMP3:OUT (copy)" "vendrix-reduce" "vendrix-reduce PNG -> PNG" "vendrix-reduce --refine"
        "convert +dither -colors 256" "pngquant --nofs 256" "vendrix-reduce PNG -> BMP" "vendrix-reduce BMP -> PNG")
    before=${VENDRIX_BENCH_BEFORE:-}
    if [ -n "$before" ]; then
        tools+=("before: vendrix-reduce" "before: PNG -> PNG" "before: PNG -> BMP" "before: BMP -> PNG")
    fi
    # The rows this run measures, by their place in tools.
    picked=("${!tools[@]}")
    if [ "${VENDRIX_BENCH_ONLY:-}" = png ]; then
        picked=(1 2 6 7)
        [ -n "$before" ] && picked+=(8 9 10 11)
    fi
    declare -A all_s=() all_cpu=() all_ratio=() all_copy=() peak=() failed=()
    for ((round = 1; round <= runs; round++)); do
        declare -A round_s=()
        for i in "${picked[@]}"; do
            case $i in
            0) measure "$run/out-copy.bmp" "$convert" "$image" "BMP3:$run/out-copy.bmp" ;;
            1) measure "$run/out.bmp" "$reduce" --quiet "$image" "$run/out.bmp" ;;
            2) if [ "$twin_ok" -eq 1 ]; then measure "$run/out.png" "$reduce" --quiet "$png" "$run/out.png"; else ok=0; fi ;;
            3) measure "$run/out-refine.bmp" "$reduce" --quiet --refine "$image" "$run/out-refine.bmp" ;;
            4) measure "$run/out-convert.bmp" "$convert" "$image" +dither -colors 256 "$run/out-convert.bmp" ;;
            5) if [ -n "$pngquant" ] && [ "$twin_ok" -eq 1 ]; then
                   measure "$run/out-pngquant.png" "$pngquant" --nofs --force --output "$run/out-pngquant.png" 256 "$png"
               else
                   ok=0
                   status=1
               fi ;;
            6) if [ "$twin_ok" -eq 1 ]; then measure "$run/out-pngin.bmp" "$reduce" --quiet "$png" "$run/out-pngin.bmp"; else ok=0; fi ;;
            7) measure "$run/out-pngout.png" "$reduce" --quiet "$image" "$run/out-pngout.png" ;;
            8) measure "$run/before.bmp" "$before" --quiet "$image" "$run/before.bmp" ;;
            9) if [ "$twin_ok" -eq 1 ]; then measure "$run/before.png" "$before" --quiet "$png" "$run/before.png"; else ok=0; fi ;;
            10) if [ "$twin_ok" -eq 1 ]; then measure "$run/before-pngin.bmp" "$before" --quiet "$png" "$run/before-pngin.bmp"; else ok=0; fi ;;
            11) measure "$run/before-pngout.png" "$before" --quiet "$image" "$run/before-pngout.png" ;;
            esac
            if [ "$ok" -eq 0 ]; then
                failed[$i]=1
                continue
            fi
            round_s[$i]=$seconds
            all_s[$i]+=" $seconds"
            all_cpu[$i]+=" $cpu"
            [ "${peak[$i]:-0}" -lt "$peak_kb" ] && peak[$i]=$peak_kb
        done
        # Ratios within the round.
        for i in "${!round_s[@]}"; do
            [ -n "${round_s[1]:-}" ] && all_ratio[$i]+=" $(ratio "${round_s[$i]}" "${round_s[1]}")"
            [ -n "${round_s[0]:-}" ] && all_copy[$i]+=" $(ratio "${round_s[$i]}" "${round_s[0]}")"
        done
        unset round_s
    done

    label=$name
    for i in "${picked[@]}"; do
        if [ -n "${failed[$i]:-}" ]; then
            line "$label" "$colors" "${tools[$i]}" failed - - - -
        else
            # shellcheck disable=SC2086 # the lists are space-separated numbers
            line "$label" "$colors" "${tools[$i]}" "$(median ${all_s[$i]})" "$(median ${all_cpu[$i]})" \
                "$(median ${all_ratio[$i]:-})" "$(median ${all_copy[$i]:-})" $((peak[$i] / 1024))
        fi
        label="" colors=""
    done
    unset all_s all_cpu all_ratio all_copy peak failed
    rm -f "$run/$name"* "$run"/out* "$run"/before*
done

# Real tilesets reduced together to one shared palette (-o): wesnoth-1.16-data's water tiles
# (scripts/install-deps --bench installs them), every pixel of every tile counted alike.
tilesets=$terrain/water
if [ $# -eq 0 ] && [ "${VENDRIX_BENCH_ONLY:-}" != png ]; then
    if [ ! -d "$tilesets" ]; then
        echo "compare.sh: $tilesets is missing (scripts/install-deps --bench)" >&2
        line wesnoth-water - "vendrix-reduce -o (shared)" failed - - - -
        status=1
    else
        mkdir -p "$run/shared"
        tiles=("$tilesets"/*.png)
        shared_s=() shared_cpu=() shared_peak=0 shared_ok=1
        for ((round = 1; round <= runs; round++)); do
            measure "$run/shared/$(basename "${tiles[0]}")" "$reduce" --quiet --transparent 0 -o "$run/shared" "${tiles[@]}"
            [ "$ok" -eq 0 ] && shared_ok=0 && break
            shared_s+=("$seconds")
            shared_cpu+=("$cpu")
            [ "$shared_peak" -lt "$peak_kb" ] && shared_peak=$peak_kb
        done
        if [ "$shared_ok" -eq 1 ]; then
            line wesnoth-water "${#tiles[@]} png" "vendrix-reduce -o (shared)" "$(median "${shared_s[@]}")" \
                "$(median "${shared_cpu[@]}")" - - $((shared_peak / 1024))
        else
            line wesnoth-water "${#tiles[@]} png" "vendrix-reduce -o (shared)" failed - - - -
        fi
        rm -rf "$run/shared"
    fi
fi
if [ "$status" -ne 0 ]; then
    echo "some runs failed (see above)" >&2
fi
exit "$status"
