#!/bin/bash
# Dithering against the peers, on real photographs and game tilesets cropped to 1024 x 1024:
#  1. 256 colors: vendrix-reduce --refine with --dither none and fs, and fs with the palette chosen
#     and matched in Oklab (--color-space oklab), against pngquant's default (dithered) output;
#  2. a fixed 16-color palette (the classic 16 colors of a PC text screen): vendrix-reduce
#     --palette P --fixed 0-15 --unusable 16-255 with --dither none, fs and ordered against
#     ImageMagick's -dither FloydSteinberg -remap P.png;
#  3. the time of the whole default run and of --dither fs and ordered on a 4096 x 4096
#     photograph, medians of VENDRIX_BENCH_RUNS rounds (5), and their ratio to the undithered run;
#  4. a picture a person can judge: a gradient and a photo crop at 4 x zoom, from left to right
#     none | fs | ordered | pngquant | ImageMagick (all onto the same 16 colors but pngquant, which
#     chooses its own 16), written to dither-side-by-side.png in the work folder.
#
# usage: bench/dither.sh
#
# Quality is measured here with scikit-image: PSNR,
# mean CIEDE2000 and the SSIM of the luma after a Gaussian blur of sigma 1 (a dithered pattern as
# the eye sees it from a normal distance). It reads the Debian packages that
# scripts/install-deps --bench installs (photographs, wesnoth, lincity-ng and pingus data, and
# python3-skimage with python3-scipy). The images are made once in build-bench/dither (or
# $VENDRIX_BENCH_WORK) and reused.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VENDRIX_BENCH_BUILD:-$root/build-bench}
work=${VENDRIX_BENCH_WORK:-$build/dither}
runs=${VENDRIX_BENCH_RUNS:-5}
backgrounds=/usr/share/backgrounds
wesnoth=/usr/share/games/wesnoth/1.16/data/core/images/terrain
lincity=/usr/share/games/lincity-ng/images/tiles
python=/usr/bin/python3

missing=()
for tool in /usr/bin/convert /usr/bin/montage /usr/bin/pngquant "$python"; do
    [ -x "$tool" ] || missing+=("$tool")
done
"$python" -c 'import PIL, skimage, scipy' 2>/dev/null || missing+=("python3-pil, python3-skimage, python3-scipy")
photos=(Dragonfly_by_Bolly.jpg Kleiber_by_Lukas_Baubkus.jpg Wine_by_Jakkub_Mede.jpg)
for photo in "${photos[@]}"; do
    [ -f "$backgrounds/$photo" ] || missing+=("$backgrounds/$photo")
done
for folder in "$wesnoth/grass" "$wesnoth/castle" "$lincity"; do
    [ -d "$folder" ] || missing+=("$folder")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "dither.sh: missing:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    echo "dither.sh: install them with: scripts/install-deps --bench" >&2
    exit 1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDRIX_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j2 --target vendrix-reduce >/dev/null
reduce=$build/cli/vendrix-reduce
mkdir -p "$work"
cd "$work"

# --- the images --------------------------------------------------------------------------------
make_photo() { # NAME FILE SIZE
    [ -f "$1.png" ] && return
    convert "$2" -gravity center -crop "$(identify -format '%[fx:min(w,h)]x%[fx:min(w,h)]' "$2")+0+0" +repage \
        -resize "$3x$3!" -type TrueColor "$1.png"
}
make_sheet() { # NAME FOLDER
    [ -f "$1.png" ] && return
    mapfile -t tiles < <(find "$2" -name '*.png' | sort | head -n 256)
    montage "${tiles[@]}" -tile 16x -geometry 64x64+0+0 -background '#202020' "$1-sheet.png"
    convert "$1-sheet.png" -background '#202020' -alpha remove -gravity center -extent 1024x1024 -type TrueColor "$1.png"
}
make_photo dragonfly "$backgrounds/Dragonfly_by_Bolly.jpg" 1024
make_photo kleiber "$backgrounds/Kleiber_by_Lukas_Baubkus.jpg" 1024
make_photo wine "$backgrounds/Wine_by_Jakkub_Mede.jpg" 1024
make_sheet grass "$wesnoth/grass"
make_sheet castle "$wesnoth/castle"
make_sheet lincity "$lincity"
images=(dragonfly kleiber wine grass castle lincity)
[ -f big.bmp ] || convert "$backgrounds/Dragonfly_by_Bolly.jpg" -resize '4096x4096!' -type TrueColor BMP3:big.bmp
# The 16 colors of a PC text screen, as a JASC palette and as a 16 x 1 PNG for ImageMagick.
if [ ! -f sixteen.pal ]; then
    colors=("0 0 0" "0 0 170" "0 170 0" "0 170 170" "170 0 0" "170 0 170" "170 85 0" "170 170 170"
        "85 85 85" "85 85 255" "85 255 85" "85 255 255" "255 85 85" "255 85 255" "255 255 85" "255 255 255")
    { printf 'JASC-PAL\r\n0100\r\n16\r\n'; printf '%s\r\n' "${colors[@]}"; } >sixteen.pal
    "$python" - <<'EOF'
from PIL import Image
lines = open("sixteen.pal").read().split()[3:]
values = [int(v) for v in lines]
image = Image.new("RGB", (16, 1))
image.putdata([tuple(values[3 * k:3 * k + 3]) for k in range(16)])
image.save("sixteen.png")
EOF
fi

measure() { # REF TEST... -> one line per TEST: PSNR, mean CIEDE2000, blurred-luma SSIM
    "$python" - "$@" <<'EOF'
import sys
import numpy as np
from PIL import Image
from scipy.ndimage import gaussian_filter
from skimage.color import deltaE_ciede2000, rgb2lab
from skimage.metrics import structural_similarity

def load(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.float64)

ref = load(sys.argv[1])
for path in sys.argv[2:]:
    test = load(path)
    mse = np.mean((ref - test) ** 2)
    psnr = 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)
    de = deltaE_ciede2000(rgb2lab(ref / 255.0), rgb2lab(test / 255.0)).mean()
    luma = [0.299, 0.587, 0.114]
    ssim = structural_similarity(gaussian_filter(ref @ luma, 1.0), gaussian_filter(test @ luma, 1.0), data_range=255.0)
    print(f"{psnr:6.2f} {de:6.4f} {ssim:8.6f}")
EOF
}

# --- 1. 256 colors -------------------------------------------------------------------------------
echo "256 colors: PSNR dB / mean CIEDE2000 / blurred SSIM"
printf '%-10s %-24s %-24s %-24s %-24s\n' image "--refine" "--refine --dither fs" "... --color-space oklab" \
    "pngquant (dithered)"
for image in "${images[@]}"; do
    "$reduce" -q --refine "$image.png" "$image-refine.png"
    "$reduce" -q --refine --dither fs "$image.png" "$image-fs.png"
    "$reduce" -q --refine --dither fs --color-space oklab "$image.png" "$image-oklab-fs.png"
    pngquant --force --output "$image-pq.png" 256 "$image.png"
    mapfile -t rows < <(measure "$image.png" "$image-refine.png" "$image-fs.png" "$image-oklab-fs.png" "$image-pq.png")
    printf '%-10s %-24s %-24s %-24s %-24s\n' "$image" "${rows[0]}" "${rows[1]}" "${rows[2]}" "${rows[3]}"
done

# --- 2. a fixed 16-color palette ---------------------------------------------------------------------
echo
echo "onto 16 fixed colors: PSNR dB / mean CIEDE2000 / blurred SSIM"
printf '%-10s %-24s %-24s %-24s %-24s\n' image none fs ordered "ImageMagick FS"
marks=(--palette sixteen.pal --fixed 0-15 --unusable 16-255)
for image in "${images[@]}"; do
    for method in none fs ordered; do
        "$reduce" -q "${marks[@]}" --dither "$method" "$image.png" "$image-16-$method.png"
    done
    convert "$image.png" -dither FloydSteinberg -remap sixteen.png "$image-16-im.png"
    mapfile -t rows < <(measure "$image.png" "$image-16-none.png" "$image-16-fs.png" "$image-16-ordered.png" "$image-16-im.png")
    printf '%-10s %-24s %-24s %-24s %-24s\n' "$image" "${rows[0]}" "${rows[1]}" "${rows[2]}" "${rows[3]}"
done

# --- 3. time on 4096 x 4096 ------------------------------------------------------------------------
echo
echo "4096 x 4096 photograph, whole runs, medians of $runs rounds (s)"
seconds() { # COMMAND... -> wall seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
declare -A times
for ((round = 0; round < runs; round++)); do
    times[none]+="$(seconds "$reduce" -q big.bmp big-none.bmp) "
    times[fs]+="$(seconds "$reduce" -q --dither fs big.bmp big-fs.bmp) "
    times[ordered]+="$(seconds "$reduce" -q --dither ordered big.bmp big-ordered.bmp) "
done
none=$(tr ' ' '\n' <<<"${times[none]}" | grep . | median)
for method in none fs ordered; do
    value=$(tr ' ' '\n' <<<"${times[$method]}" | grep . | median)
    printf '%-8s %6.3f s  %4.2f x none\n' "$method" "$value" "$(echo "$value / $none" | bc -l)"
done

# --- 4. the picture -------------------------------------------------------------------------------
convert -size 256x64 gradient:'#102040-#f0c080' -type TrueColor gradient.png
convert dragonfly.png -crop 256x192+500+420 +repage -type TrueColor crop.png
convert gradient.png crop.png -append -type TrueColor judge.png
for method in none fs ordered; do
    "$reduce" -q "${marks[@]}" --dither "$method" judge.png "judge-$method.png"
done
pngquant --force --output judge-pq.png 16 judge.png
convert judge.png -dither FloydSteinberg -remap sixteen.png judge-im.png
convert judge-none.png judge-fs.png judge-ordered.png judge-pq.png judge-im.png -filter point -resize 400% \
    -bordercolor white -border 4 +append dither-side-by-side.png
echo
echo "dither.sh: wrote $work/dither-side-by-side.png (none | fs | ordered | pngquant 16 | ImageMagick FS)"
