#!/usr/bin/env bash
# Makes the documents' pictures of vantrel_prepare again, from a built tree:
# one photo made here (a 4:3 landscape with a sun, a smooth sky and hills),
# prepared with each fit mode and with and without dithering, each result
# shown by the tool on a png: display, so that every picture is what the
# panel shows.
#   docs/pictures/make.sh BUILD_DIR
# Writes into docs/pictures/ beside this script:
#   prepare-photo.png     the photo, scaled to a quarter of its area
#   prepare-fits.png      contain, cover and stretch, side by side
#   prepare-dither.png    a patch of sky without and with dithering, 4x
# Needs ImageMagick (Debian: imagemagick). Not part of the test command.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: docs/pictures/make.sh BUILD_DIR}" && pwd)
prepare=$build/prepare/vantrel_prepare
tool=$build/showimage/vantrel_showimage
for program in "$prepare" "$tool"; do
  [ -x "$program" ] || { echo "make.sh: $program is missing; build the tree first" >&2; exit 2; }
done
command -v convert >/dev/null || { echo "make.sh: needs ImageMagick (Debian: imagemagick)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

readonly gap=8
readonly zoom=4
# The patch that shows the bands: sky and the edge of the sun, in cover's frame.
readonly patch_width=120 patch_height=68
readonly patch=${patch_width}x${patch_height}+190+90
# The same bytes on every run: no time or date chunks in the PNGs.
png_out=(-strip -define png:exclude-chunks=date,time -define png:compression-level=9)

# The photo: 1200 x 900, as a quality-90 JPEG, the way a camera gives one.
convert -size 1200x900 gradient:'#0b1d4a-#f4a261' \
  -fill '#ffd166' -draw 'circle 820,470 820,360' \
  -fill '#2a9d8f' -draw 'polygon 0,900 0,640 260,560 540,690 820,590 1200,690 1200,900' \
  -fill '#264653' -draw 'polygon 0,900 0,770 320,700 660,810 1010,720 1200,790 1200,900' \
  -quality 90 "$scratch/photo.jpg"

# Prepares the photo with the options given and shows the result on a png:
# display; the display's picture is written to the path given first.
shown() {
  local out=$1
  shift
  "$prepare" "$@" "$scratch/photo.jpg" "$scratch/prepared.png"
  VANTREL_DISPLAYS="png:$out" "$tool" "$scratch/prepared.png" >/dev/null
}

for fit in contain cover stretch; do
  shown "$scratch/$fit.png" --fit="$fit"
done
shown "$scratch/plain.png" --fit=cover --dither=none

convert "$scratch/photo.jpg" -resize 50% "${png_out[@]}" "$here/prepare-photo.png"
convert -background white "$scratch/contain.png" -size "${gap}x272" xc:white "$scratch/cover.png" \
  -size "${gap}x272" xc:white "$scratch/stretch.png" +append "${png_out[@]}" "$here/prepare-fits.png"
convert -background white \
  \( "$scratch/plain.png" -crop "$patch" +repage -scale "$((zoom * 100))%" \) \
  -size "${gap}x$((zoom * patch_height))" xc:white \
  \( "$scratch/cover.png" -crop "$patch" +repage -scale "$((zoom * 100))%" \) \
  +append "${png_out[@]}" "$here/prepare-dither.png"
# A crop outside the frame only warns; the sizes say whether each came out.
expect() {
  [ "$(identify -format '%wx%h' "$here/$1")" = "$2" ] || { echo "make.sh: $1 is not $2" >&2; exit 1; }
}
expect prepare-photo.png 600x450
expect prepare-fits.png "$((3 * 480 + 2 * gap))x272"
expect prepare-dither.png "$((2 * zoom * patch_width + gap))x$((zoom * patch_height))"
ls -l "$here"/prepare-*.png
