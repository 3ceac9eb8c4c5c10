#!/bin/bash
# Compares the quality (PSNR against the source) and time of vendrix-reduce's exact mode and its
# --refine mode with pngquant --nofs 256, ImageMagick (convert +dither -colors 256) and Pillow's
# median cut, on real photographs and real game tilesets cropped or scaled to 1024 x 1024, then
# the two vendrix modes with marks, then the time of a 4096 x 4096 photograph.
#
# usage: bench/quality.sh
#
# It installs nothing. It reads these Debian packages (scripts/install-deps --bench installs them):
#   lomiri-wallpapers-16.04, lomiri-wallpapers-20.04  photographs in /usr/share/backgrounds
#   wesnoth-1.16-data                                 hex terrain tiles
#   lincity-ng-data                                   isometric city tiles
#   pingus-data                                       ground pieces
#   imagemagick, pngquant, python3-pil                the peers and the PSNR helper
# PSNR is computed for every tool alike by bench/psnr.py (Pillow) from the written images. Times
# are wall-clock seconds of each whole command, Pillow's including the start of Python, shown as a
# ratio to a plain ImageMagick copy of the same image (convert IN BMP3:OUT) timed just before, so
# that they hold on a busy machine. The images are made once in the work folder
# (build-bench/quality, or $VENDRIX_BENCH_WORK) and reused.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VENDRIX_BENCH_BUILD:-$root/build-bench}
work=${VENDRIX_BENCH_WORK:-$build/quality}
backgrounds=/usr/share/backgrounds
wesnoth=/usr/share/games/wesnoth/1.16/data/core/images/terrain
lincity=/usr/share/games/lincity-ng/images/tiles
pingus=/usr/share/games/pingus/data/images/groundpieces/ground
python=/usr/bin/python3

missing=()
for tool in /usr/bin/convert /usr/bin/montage /usr/bin/pngquant "$python"; do
    [ -x "$tool" ] || missing+=("$tool")
done
"$python" -c 'import PIL' 2>/dev/null || missing+=("python3-pil (Pillow for $python)")
photos=(Dragonfly_by_Bolly.jpg Kleiber_by_Lukas_Baubkus.jpg sunset_by_Aitzol_Berasategi.jpg
    picosdeeuropa_by_Aitzol_Berasategi.jpg Wine_by_Jakkub_Mede.jpg seeding_by_Clements_Engelhardt.jpg)
for photo in "${photos[@]}"; do
    [ -f "$backgrounds/$photo" ] || missing+=("$backgrounds/$photo")
done
for folder in "$wesnoth/flat" "$wesnoth/cave" "$wesnoth/frozen" "$wesnoth/castle" "$wesnoth/grass" "$lincity" "$pingus/real"; do
    [ -d "$folder" ] || missing+=("$folder")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "quality.sh: missing:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    echo "quality.sh: install them with: scripts/install-deps --bench" >&2
    exit 1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENDRIX_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j2 --target vendrix-reduce >/dev/null
reduce=$build/cli/vendrix-reduce
mkdir -p "$work"
cd "$work"

# --- the images -------------------------------------------------------------------------------
# Photographs: the largest centred square, scaled to SIZE x SIZE.
make_photo() { # NAME FILE SIZE
    [ -f "$1.bmp" ] && return
    /usr/bin/convert "$backgrounds/$2" -gravity center -crop "$(/usr/bin/identify -format '%[fx:min(w,h)]x%[fx:min(w,h)]' "$backgrounds/$2")+0+0" \
        +repage -resize "$3x$3!" -type TrueColor "BMP3:$1.bmp"
}
# Tilesets: the first tiles of the folders (folder by folder, in name order) side by side on a dark
# background, as a tile sheet of 1024 x 1024.
make_tiles() { # NAME TILE_SIZE COLUMNS FOLDER...
    [ -f "$1.bmp" ] && return
    local name=$1 size=$2 columns=$3
    shift 3
    local files
    # Whole tiles only: the transition pieces (name parts -n, -ne, ..., -w) are left out.
    mapfile -t files < <(for folder in "$@"; do
        printf '%s\n' "$folder"/*.png | LC_ALL=C sort | grep -Ev -- '-(n|ne|nw|s|se|sw|e|w)[-.0-9]'
    done | head -n $((columns * columns)))
    /usr/bin/montage "${files[@]}" -background '#2a2a2a' -geometry "${size}x${size}+0+0>" -tile "${columns}x${columns}" "$name-sheet.png"
    /usr/bin/convert "$name-sheet.png" -background '#2a2a2a' -alpha remove -resize '1024x1024>' -gravity center \
        -extent 1024x1024 -type TrueColor "BMP3:$name.bmp"
    rm -f "$name-sheet.png"
}

make_photo photo-dragonfly Dragonfly_by_Bolly.jpg 1024
make_photo photo-kleiber Kleiber_by_Lukas_Baubkus.jpg 1024
make_photo photo-sunset sunset_by_Aitzol_Berasategi.jpg 1024
make_photo photo-picos picosdeeuropa_by_Aitzol_Berasategi.jpg 1024
make_photo photo-wine Wine_by_Jakkub_Mede.jpg 1024
make_photo photo-seeding seeding_by_Clements_Engelhardt.jpg 1024
make_tiles tiles-wesnoth-stone 72 14 "$wesnoth/flat" "$wesnoth/cave" "$wesnoth/frozen" "$wesnoth/castle"
make_tiles tiles-wesnoth-nature 72 14 "$wesnoth/grass" "$wesnoth/forest" "$wesnoth/hills" "$wesnoth/water"
make_tiles tiles-lincity 128 8 "$lincity"
make_tiles tiles-pingus 256 4 "$pingus/real" "$pingus/snow" "$pingus/desert"
make_photo photo-kleiber-4096 Kleiber_by_Lukas_Baubkus.jpg 4096
images=(photo-dragonfly photo-kleiber photo-sunset photo-picos photo-wine photo-seeding
    tiles-wesnoth-stone tiles-wesnoth-nature tiles-lincity tiles-pingus)
for image in "${images[@]}" photo-kleiber-4096; do
    [ -f "$image.png" ] || /usr/bin/convert "$image.bmp" "$image.png" # pngquant reads PNG only
done
# The colors of the fixed entries with marks: the 16 colors of the VGA text palette.
printf '%s\n' 000000 0000aa 00aa00 00aaaa aa0000 aa00aa aa5500 aaaaaa 555555 5555ff 55ff55 55ffff ff5555 ff55ff \
    ffff55 ffffff >vga16.hex
marks=(--palette vga16.hex --fixed 0-15 --unusable 240-255)

# --- measuring ----------------------------------------------------------------------------------
# Runs a command; sets seconds (wall clock, to the millisecond: a copy of a 1024 x 1024 image
# takes about 20 ms).
timed() {
    local start end
    start=$(date +%s%N)
    if ! "$@" >/dev/null 2>stderr.log; then
        echo "quality.sh: failed: $*" >&2
        cat stderr.log >&2
        exit 1
    fi
    end=$(date +%s%N)
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) / 1e9 }')
}
psnr() { "$python" "$root/bench/psnr.py" "$1" "$2"; }
pillow_mediancut='import sys
from PIL import Image
Image.open(sys.argv[1]).convert("RGB").quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(sys.argv[2])'

declare -A result
row() { printf '%-22s %7s %7s %7s %7s %7s %7s %9s\n' "$@"; }

# The time of the last command as a ratio to copy_s, as "(1.23x)".
times_copy() { awk -v s="$1" -v c="$copy_s" 'BEGIN { if (c > 0) printf "(%.2fx)", s / c; else printf "(%ss)", s }'; }

echo "PSNR in dB (time as a multiple of an ImageMagick copy) without marks, 1024 x 1024:"
row image colors exact refine pngquant convert pillow "refine-pq"
for image in "${images[@]}"; do
    colors=$(/usr/bin/identify -format '%k' "$image.bmp")
    timed /usr/bin/convert "$image.bmp" "BMP3:$image-copy.bmp"
    copy_s=$seconds
    timed "$reduce" --quiet "$image.bmp" "$image-exact.bmp"
    result[$image,exact]=$(psnr "$image.bmp" "$image-exact.bmp")
    result[$image,exact,s]=$seconds
    timed "$reduce" --quiet --refine "$image.bmp" "$image-refine.bmp"
    result[$image,refine]=$(psnr "$image.bmp" "$image-refine.bmp")
    result[$image,refine,s]=$seconds
    timed /usr/bin/pngquant --nofs --force --output "$image-pngquant.png" 256 "$image.png"
    result[$image,pngquant]=$(psnr "$image.bmp" "$image-pngquant.png")
    result[$image,pngquant,s]=$seconds
    timed /usr/bin/convert "$image.bmp" +dither -colors 256 "$image-convert.png"
    result[$image,convert]=$(psnr "$image.bmp" "$image-convert.png")
    result[$image,convert,s]=$seconds
    timed "$python" -c "$pillow_mediancut" "$image.bmp" "$image-pillow.png"
    result[$image,pillow]=$(psnr "$image.bmp" "$image-pillow.png")
    result[$image,pillow,s]=$seconds
    delta=$(awk -v a="${result[$image,refine]}" -v b="${result[$image,pngquant]}" 'BEGIN { printf "%+.2f", a - b }')
    row "$image" "$colors" "${result[$image,exact]}" "${result[$image,refine]}" "${result[$image,pngquant]}" \
        "${result[$image,convert]}" "${result[$image,pillow]}" "$delta"
    row "" "" "$(times_copy "${result[$image,exact,s]}")" "$(times_copy "${result[$image,refine,s]}")" \
        "$(times_copy "${result[$image,pngquant,s]}")" "$(times_copy "${result[$image,convert,s]}")" \
        "$(times_copy "${result[$image,pillow,s]}")" ""
done
for image in "${images[@]}"; do
    echo "${result[$image,refine]} ${result[$image,pngquant]}"
done | awk '{ d = $1 - $2; s += d; if (NR == 1 || d < m) m = d } END { printf "refine - pngquant: mean %+.2f dB, least %+.2f dB\n", s / NR, m }'

echo
echo "PSNR in dB (time as a multiple of an ImageMagick copy) with marks: ${marks[*]}"
row image "" exact refine "" "" "" "refine-exact"
for image in "${images[@]}"; do
    timed /usr/bin/convert "$image.bmp" "BMP3:$image-copy.bmp"
    copy_s=$seconds
    timed "$reduce" --quiet "${marks[@]}" "$image.bmp" "$image-exact-marked.bmp"
    exact=$(psnr "$image.bmp" "$image-exact-marked.bmp")
    exact_s=$seconds
    timed "$reduce" --quiet --refine "${marks[@]}" "$image.bmp" "$image-refine-marked.bmp"
    refine=$(psnr "$image.bmp" "$image-refine-marked.bmp")
    delta=$(awk -v a="$refine" -v b="$exact" 'BEGIN { printf "%+.2f", a - b }')
    row "$image" "" "$exact" "$refine" "" "" "" "$delta"
    row "" "" "$(times_copy "$exact_s")" "$(times_copy "$seconds")" "" "" "" ""
done

echo
image="photo-kleiber-4096"
echo "Seconds on a 4096 x 4096 photograph ($image, $(/usr/bin/identify -format '%k' "$image.bmp") colors):"
timed /usr/bin/convert "$image.bmp" "BMP3:$image-copy.bmp"
copy_s=$seconds
timed "$reduce" --quiet "$image.bmp" "$image-exact.bmp"
exact_s=$seconds
timed "$reduce" --quiet --refine "$image.bmp" "$image-refine.bmp"
refine_s=$seconds
timed /usr/bin/pngquant --nofs --force --output "$image-pngquant.png" 256 "$image.png"
pngquant_s=$seconds
printf '%-10s %8s %8s %8s\n' tool seconds "x copy" "PSNR dB"
printf '%-10s %8s %8s %8s\n' copy "$copy_s" 1.00 -
for tool in exact refine pngquant; do
    case $tool in
    exact) s=$exact_s out=$image-exact.bmp ;;
    refine) s=$refine_s out=$image-refine.bmp ;;
    pngquant) s=$pngquant_s out=$image-pngquant.png ;;
    esac
    printf '%-10s %8s %8s %8s\n' "$tool" "$s" "$(awk -v s="$s" -v c="$copy_s" 'BEGIN { printf "%.2f", s / c }')" \
        "$(psnr "$image.bmp" "$out")"
done
awk -v r="$refine_s" -v e="$exact_s" -v p="$pngquant_s" \
    'BEGIN { printf "refine / exact: %.2f (target <= 2), refine / pngquant: %.2f (target <= 0.5)\n", r / e, r / p }'
