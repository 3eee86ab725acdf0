#!/usr/bin/env bash
# Makes the documents' pictures again from a built tree, with the tree's own
# commands and records. Not part of the test command.
#   docs/pictures/make.sh prepare BUILD_DIR
#     One photo made here (a 4:3 landscape with a sun, a smooth sky and
#     hills), prepared by vantrel_prepare with each fit mode and with and
#     without dithering, each result shown by the tool on a png: display, so
#     that every picture is what the panel shows:
#       prepare-photo.png    the photo, at half its size
#       prepare-fits.png     contain, cover and stretch, side by side
#       prepare-dither.png   a patch of sky without and with dithering, 4x
#   docs/pictures/make.sh boot BUILD_DIR [PAIR]
#     The screens of one pair of boots of bench/boot_plymouth.sh BUILD_DIR
#     (its records in BUILD_DIR/bench/boot-runs; round 1 unless PAIR says),
#     ours (the MODULES=most image) above Plymouth's: the first screen of
#     each change, with its time
#     from qemu's start, over a bar of the screen's class through the boot:
#       boot-screens.png
# Writes beside this script. Needs ImageMagick (Debian: imagemagick) and, for
# the boot's labels, the DejaVu fonts (fonts-dejavu-core).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: docs/pictures/make.sh prepare BUILD_DIR | boot BUILD_DIR [PAIR]"
task=${1:?$usage}
build=$(cd "${2:?$usage}" && pwd)
command -v convert >/dev/null || { echo "make.sh: needs ImageMagick (Debian: imagemagick)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

readonly gap=8
# The same bytes on every run: no time or date chunks in the PNGs.
# shellcheck disable=SC2054 # the comma is ImageMagick's, inside one word
png_out=(-strip -define png:exclude-chunks=date,time -define png:compression-level=9)

# Fails unless the picture NAME beside this script measures SIZE: a crop
# outside a frame only warns, and the size says whether each came out.
expect() {
  [ "$(identify -format '%wx%h' "$here/$1")" = "$2" ] || { echo "make.sh: $1 is not $2" >&2; exit 1; }
}

readonly zoom=4
# The patch that shows the bands: sky and the edge of the sun, in cover's frame.
readonly patch_width=120 patch_height=68
readonly patch=${patch_width}x${patch_height}+190+90

prepare=$build/prepare/vantrel_prepare
tool=$build/showimage/vantrel_showimage

# Prepares the photo with the options given and shows the result on a png:
# display; the display's picture is written to the path given first.
shown() {
  local out=$1
  shift
  "$prepare" "$@" "$scratch/photo.jpg" "$scratch/prepared.png"
  VANTREL_DISPLAYS="png:$out" "$tool" "$scratch/prepared.png" >/dev/null
}

make_prepare() {
  for program in "$prepare" "$tool"; do
    [ -x "$program" ] || { echo "make.sh: $program is missing; build the tree first" >&2; exit 2; }
  done
  # The photo: 1200 x 900, as a quality-90 JPEG, the way a camera gives one.
  convert -size 1200x900 gradient:'#0b1d4a-#f4a261' \
    -fill '#ffd166' -draw 'circle 820,470 820,360' \
    -fill '#2a9d8f' -draw 'polygon 0,900 0,640 260,560 540,690 820,590 1200,690 1200,900' \
    -fill '#264653' -draw 'polygon 0,900 0,770 320,700 660,810 1010,720 1200,790 1200,900' \
    -quality 90 "$scratch/photo.jpg"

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
  expect prepare-photo.png 600x450
  expect prepare-fits.png "$((3 * 480 + 2 * gap))x272"
  expect prepare-dither.png "$((2 * zoom * patch_width + gap))x$((zoom * patch_height))"
  ls -l "$here"/prepare-*.png
}

# The boot strip's bars' width (both on one scale, to the later poweroff),
# the thumbnails' height, the label column's width, and a colour for each class of screen the watcher
# tells apart (tests/boot/screen_watch.py).
readonly bar_pixels=900 thumb_height=68 label_width=150
per_second=1
declare -A class_colour=([blank]='#b0b0b0' [console]='#303030' [picture]='#e69f00' [other]='#0072b2')
readonly font=DejaVu-Sans

# "TIME CLASS FILE" for each change of class in one boot's records: the
# watcher logs every change of the screen and keeps the first screen of each
# run of one class as screen-NNNN-CLASS.ppm, numbered in order.
changes_of() {
  local work=$1 n=0
  awk '$2 != last { print $1, $2; last = $2 }' "$work/screens.log" |
    while read -r at class; do
      printf '%s %s %s\n' "$at" "$class" "$(printf '%s/screen-%04d-%s.ppm' "$work" "$n" "$class")"
      n=$((n + 1))
    done
}

# The serial console's time of the first line holding TEXT, as checks.sh
# reads it.
serial_at() {
  awk -v text="$2" 'index(substr($0, index($0, " ") + 1), text) { print $1; exit }' "$1/console.log"
}

pixels() { awk -v t="$1" -v s="$per_second" 'BEGIN { printf "%d", t * s }'; }
seconds() { awk -v t="$1" 'BEGIN { printf "%.1f s", t }'; }

# One boot's row: its name, the first screen of each change with its time,
# and below them a bar of the screen's class from qemu's start to SPAN
# seconds, the getty's hold on tty1 marked.
boot_row() {
  local name=$1 work=$2 span=$3 out=$4
  local thumbs=() at class file end getty bar_width
  while read -r at class file; do
    [ -f "$file" ] || { echo "make.sh: $file is missing" >&2; exit 1; }
    convert "$file" -resize "x$thumb_height" -bordercolor "${class_colour[$class]}" -border 3 \
      -background white -gravity south -splice 0x18 -font "$font" -pointsize 12 \
      -annotate +0+2 "$(seconds "$at")" -bordercolor white -border 4 "$scratch/thumb-${#thumbs[@]}.png"
    thumbs+=("$scratch/thumb-${#thumbs[@]}.png")
  done < <(changes_of "$work")
  [ ${#thumbs[@]} -gt 0 ] || { echo "make.sh: no screens in $work" >&2; exit 1; }
  end=$(serial_at "$work" 'boot-test: poweroff')
  [ -n "$end" ] || end=$(tail -n 1 "$work/screens.log" | cut -d' ' -f1)
  getty=$(serial_at "$work" 'boot-test: getty tty1')
  bar_width=$(pixels "$span")
  local draw=() from=0 from_class=""
  while read -r at class file; do
    [ -n "$from_class" ] && draw+=(-fill "${class_colour[$from_class]}" -draw "rectangle $(pixels "$from"),0 $(pixels "$at"),15")
    from=$at from_class=$class
  done < <(changes_of "$work")
  draw+=(-fill "${class_colour[$from_class]}" -draw "rectangle $(pixels "$from"),0 $(pixels "$end"),15")
  if [ -n "$getty" ]; then
    draw+=(-fill '#d00000' -draw "rectangle $(pixels "$getty"),0 $(($(pixels "$getty") + 2)),21"
      -font "$font" -pointsize 12 -annotate "+$(($(pixels "$getty") + 5))+30" "getty on tty1, $(seconds "$getty")")
  fi
  # Room right of the bar for the getty's label.
  convert -size "$((bar_width + 170))x34" xc:white "${draw[@]}" "$scratch/bar.png"
  convert -background white "${thumbs[@]}" +append "$scratch/thumbs.png"
  convert -background white "$scratch/thumbs.png" "$scratch/bar.png" -append \
    \( -size "${label_width}x20" xc:white -font "$font" -pointsize 14 -annotate +0+15 "$name" \) \
    +swap +append "$out"
}

# A scale of seconds under the bars, every 5 s (10 s past a minute) up to SPAN.
time_axis() {
  local span=$1 out=$2 draw=() second step=5
  [ "${span%.*}" -le 60 ] || step=10
  for ((second = 0; second <= ${span%.*}; second += step)); do
    draw+=(-draw "line $(pixels "$second"),0 $(pixels "$second"),5"
      -annotate "+$(($(pixels "$second") + 2))+18" "$second s")
  done
  convert -size "$(($(pixels "$span") + 40))x24" xc:white -fill black -font "$font" -pointsize 12 \
    "${draw[@]}" \( -size "${label_width}x24" xc:white \) +swap +append "$out"
}

make_boot() {
  local pair=${1:-1} runs=$build/bench/boot-runs span
  for kind in most plymouth; do
    [ -f "$runs/$kind-$pair/screens.log" ] ||
      { echo "make.sh: no records of $runs/$kind-$pair; run bench/boot_plymouth.sh $build first" >&2; exit 2; }
  done
  # Both bars on one scale: to the later of the two poweroffs.
  span=$(for kind in most plymouth; do
           serial_at "$runs/$kind-$pair" 'boot-test: poweroff'
           tail -n 1 "$runs/$kind-$pair/screens.log" | cut -d' ' -f1
         done | sort -n | tail -n 1)
  per_second=$(awk -v w="$bar_pixels" -v t="$span" 'BEGIN { printf "%.4f", w / t }')
  boot_row "this package" "$runs/most-$pair" "$span" "$scratch/ours.png"
  boot_row "Plymouth" "$runs/plymouth-$pair" "$span" "$scratch/plymouth.png"
  time_axis "$span" "$scratch/axis.png"
  convert -background white "$scratch/ours.png" -size 1x12 xc:white "$scratch/plymouth.png" \
    "$scratch/axis.png" -gravity west -append -bordercolor white -border 8 "${png_out[@]}" \
    "$here/boot-screens.png"
  ls -l "$here/boot-screens.png"
}

case $task in
  prepare) make_prepare ;;
  boot) make_boot "${3:-}" ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
