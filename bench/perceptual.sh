#!/bin/bash
# Compares --refine in RGB and in Oklab (--color-space oklab) with pngquant --nofs 256 and
# ImageMagick (convert +dither -colors 256) on the photographs and tile sheets of quality.sh:
# PSNR and mean CIEDE2000 of each result against its source, then the time of the two vendrix
# modes on a 4096 x 4096 photograph (bench/oklab_time.sh: paired runs, medians and ratios of wall
# and CPU seconds), and a picture of one crop side by side (source, RGB, Oklab, pngquant,
# enlarged 3 times).
#
# usage: bench/perceptual.sh
#
# It reads the images bench/quality.sh makes in its work folder (build-bench/quality, or
# $VENDRIX_BENCH_WORK): run that first. The measures come from imgmetrics.py, found at
# $VENDRIX_METRICS (default: ../shared/metrics/imgmetrics.py beside the checkout), which needs
# python3-numpy, python3-scipy, python3-skimage and python3-pil. Writes perceptual-crop.png in the
# work folder.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VENDRIX_BENCH_BUILD:-$root/build-bench}
work=${VENDRIX_BENCH_WORK:-$build/quality}
metrics=${VENDRIX_METRICS:-$root/../shared/metrics/imgmetrics.py}
python=/usr/bin/python3
images=(photo-dragonfly photo-kleiber photo-picos photo-seeding photo-sunset photo-wine
    tiles-lincity tiles-pingus tiles-wesnoth-nature tiles-wesnoth-stone)

for image in "${images[@]}" photo-kleiber-4096; do
    [ -f "$work/$image.bmp" ] || { echo "perceptual.sh: $work/$image.bmp is missing (run bench/quality.sh)" >&2; exit 1; }
done
[ -f "$metrics" ] || { echo "perceptual.sh: $metrics is missing (set VENDRIX_METRICS)" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDRIX_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j2 --target vendrix-reduce >/dev/null
reduce=$build/cli/vendrix-reduce
out=$work/perceptual
mkdir -p "$out"

printf '%-22s %15s %15s %15s %15s\n' image "rgb PSNR/dE" "oklab PSNR/dE" "pngquant" "ImageMagick"
for image in "${images[@]}"; do
    source=$out/$image.png
    [ -f "$source" ] || /usr/bin/convert "$work/$image.bmp" "$source"
    "$reduce" --quiet --refine "$source" "$out/$image-rgb.png"
    "$reduce" --quiet --refine --color-space oklab "$source" "$out/$image-oklab.png"
    /usr/bin/pngquant --nofs --force --output "$out/$image-pngquant.png" 256 "$source"
    /usr/bin/convert "$source" +dither -colors 256 "$out/$image-magick.png"
    mapfile -t measured < <("$python" "$metrics" "$source" "$out/$image-rgb.png" "$out/$image-oklab.png" \
        "$out/$image-pngquant.png" "$out/$image-magick.png")
    printf '%-22s' "$image"
    for line in "${measured[@]}"; do
        read -r psnr delta _ <<<"$line"
        printf ' %15s' "$psnr/$delta"
    done
    printf '\n'
done

# Time of the two modes on the large photograph, in pairs (bench/oklab_time.sh).
VENDRIX_BENCH_REDUCE=$reduce VENDRIX_BENCH_WORK=$work "$root/bench/oklab_time.sh" "$work/photo-kleiber-4096.bmp"

# A crop of the Kleiber photograph where RGB turns a mauve sky grey and Oklab keeps its tint.
crops=()
for kind in "" -rgb -oklab -pngquant; do
    /usr/bin/convert "$out/photo-kleiber$kind.png" -crop 128x128+539+317 +repage -filter point -resize 300% \
        "$out/crop$kind.png"
    crops+=("$out/crop$kind.png")
done
/usr/bin/montage "${crops[@]}" -tile 4x1 -geometry +4+4 "$work/perceptual-crop.png"
echo "side by side (source, rgb, oklab, pngquant): $work/perceptual-crop.png"
