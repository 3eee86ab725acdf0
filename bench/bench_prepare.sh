#!/usr/bin/env bash
# vantrel_prepare side by side with ImageMagick and libvips's vipsthumbnail
# on the pictures users have: a 12-megapixel JPEG photo, the same photo as a
# 4000 x 3000 PNG, a 480 x 272 PNG, a GIF, and a phone camera's 4032 x 3024
# photo as HEIC and as AVIF, all made here at run time.
# Each command makes a 480 x 272 (at most) PNG from the picture:
#   prepare      vantrel_prepare IN OUT.png (decoded in its confined child)
#   ImageMagick  convert IN -auto-orient -resize 480x272 -background black
#                -gravity center -extent 480x272 OUT.png
#   vipsthumbnail  vipsthumbnail IN -s 480x272 -o OUT.png (no bars: it
#                makes the fitted picture alone, 363 x 272 for the photo)
# Prints hyperfine medians and callgrind instruction totals over every
# process and thread of a run, then the targets.
#
#   bench/bench_prepare.sh [BUILD_DIR]     (default: build-bench; any build
#                                           with vantrel_prepare in it)
#   RUNS=20 ROUNDS=4                       timed runs per figure, in rounds
#
# Needs hyperfine, valgrind, ImageMagick, libvips-tools, heif-enc
# (libheif-examples) and avifenc (libavif-bin); installs nothing and leaves
# out a peer that is not installed. Writes only into one
# temporary directory, removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-bench}" && pwd)
bench_name=bench_prepare
# shellcheck source-path=SCRIPTDIR source=bench_lib.sh
source "$here/bench_lib.sh"
bench_rounds

prepare=$build/prepare/vantrel_prepare
if [ ! -x "$prepare" ]; then
  echo "bench_prepare: $prepare is missing; build the tree first" >&2
  exit 2
fi
for needed in hyperfine valgrind convert heif-enc avifenc; do
  if ! command -v "$needed" >/dev/null; then
    echo "bench_prepare: needs $needed (Debian: hyperfine, valgrind, imagemagick, libvips-tools," \
      "libheif-examples, libavif-bin)" >&2
    exit 2
  fi
done
# ImageMagick's own binary, so that no wrapper earlier in PATH is timed too.
imagemagick=$(command -v convert-im6.q16 || command -v convert)
vips=$(command -v vipsthumbnail || true)
[ -n "$vips" ] || echo "bench_prepare: vipsthumbnail is not installed; its column stays empty"

pictures=(photo.jpg photo.png panel.png picture.gif photo.heic photo.avif)
columns=(prepare imagemagick vips)
declare -A heading=([prepare]=prepare [imagemagick]=ImageMagick [vips]=vipsthumbnail)
declare -A present=([prepare]=1 [imagemagick]=1 [vips]=${vips:+1})
# Runs its arguments: no column needs an environment of its own.
bench_run() { "$@"; }

bench_scratch vantrel-prepare-bench in out time count

# A smooth, detailed scene (plasma, enlarged so that it is photo-smooth) at
# 4000 x 3000, saved as a camera would (JPEG quality 90) and as a PNG; the
# panel's size as a PNG; a quantised 800 x 600 GIF.
echo "Making the pictures..."
"$imagemagick" -size 1000x750 -seed 3 plasma:fractal -resize '4000x3000!' "$scratch/in/scene.ppm"
"$imagemagick" "$scratch/in/scene.ppm" -quality 90 "$scratch/in/photo.jpg"
"$imagemagick" "$scratch/in/scene.ppm" "$scratch/in/photo.png"
"$imagemagick" "$scratch/in/scene.ppm" -resize '480x272!' "$scratch/in/panel.png"
"$imagemagick" "$scratch/in/scene.ppm" -resize 800x600 -colors 256 "$scratch/in/picture.gif"
rm "$scratch/in/scene.ppm"
# The same kind of scene at a phone camera's 4032 x 3024, saved as a phone
# saves it: HEIC (x265, quality 75: 1.9 MB) and AVIF (aom at speed 8).
"$imagemagick" -size 1008x756 -seed 3 plasma:fractal -resize '4032x3024!' "PNG24:$scratch/in/phone.png"
heif-enc -q 75 -o "$scratch/in/photo.heic" "$scratch/in/phone.png" >/dev/null
avifenc -s 8 -j 8 "$scratch/in/phone.png" "$scratch/in/photo.avif" >/dev/null
rm "$scratch/in/phone.png"

# Fills `command` with what column $1 runs on picture $2 and `output` with
# the file it makes, behind the prefix $3.
set_command() {
  local in=$scratch/in/$2
  output=$scratch/out/$3$1-$2.png
  case "$1" in
    prepare) command=("$prepare" "$in" "$output") ;;
    imagemagick)
      command=("$imagemagick" "$in" -auto-orient -resize 480x272 -background black
        -gravity center -extent 480x272 "$output")
      ;;
    vips) command=("$vips" "$in" -s 480x272 -o "$output") ;;
  esac
}

# One run of each first: a command that fails, or makes no picture of the
# panel's size at most, gets no figures.
for picture in "${pictures[@]}"; do
  for column in "${columns[@]}"; do
    [ -n "${present[$column]}" ] || continue
    set_command "$column" "$picture" check-
    if "${command[@]}" >/dev/null 2>&1 && [ -s "$output" ]; then
      size=$("$imagemagick" identify -format '%w %h' "$output" 2>/dev/null || identify -format '%w %h' "$output")
      if awk -v s="$size" 'BEGIN { split(s, d, " "); exit !(d[1] <= 480 && d[2] <= 272) }'; then
        works[$column-$picture]=1
        continue
      fi
    fi
    echo "bench_prepare: $column failed on $picture; no figures for it"
  done
done

# Callgrind counts every thread of a process too: ImageMagick's OpenMP and
# vips's workers. A prepare count must have a part from its decoding child.
# shellcheck disable=SC2317  # called by total_count
bench_forks_decoder() { [[ $1 == prepare-* ]]; }

echo "Timing $runs runs of each command, in $rounds rounds of $runs_per_round..."
for ((round = 0; round < rounds; round++)); do
  time_each
done
median_each 1

echo "Counting instructions under callgrind..."
count_each
wait
total_each

echo
echo "Median wall-clock time per run, ms, of $runs runs (ratio to prepare's):"
print_table "$scratch/time" "" prepare 22
echo
echo "Instructions per run, millions, every process and thread (ratio to prepare's):"
print_table "$scratch/count" .total prepare 22

# Worst "<picture> <ratio>" line on standard input against a limit: "met"
# or "MISSED"; with fewer than $3 figures, INCOMPLETE and never "met".
judge() {
  awk -v limit="$1" -v expected="$2" '
    NF == 2 { if (n == 0 || $2 > worst) { worst = $2; at = $1 } n++ }
    END {
      if (n < expected) { printf "INCOMPLETE: figures for %d of %d pictures\n", n, expected; exit }
      printf "%s (worst %.2fx on %s)\n", worst <= limit ? "met" : "MISSED", worst, at
    }'
}

# "<picture> <prepare's figure / column $3's>" for the pictures $4...
ratio_lines() {
  local directory=$1 suffix=$2 peer=$3 picture a b
  shift 3
  for picture in "$@"; do
    a=$(figure "$directory/prepare-$picture$suffix")
    b=$(figure "$directory/$peer-$picture$suffix")
    [ -n "$a" ] && [ -n "$b" ] && awk -v p="$picture" -v a="$a" -v b="$b" 'BEGIN { print p, a / b }'
  done
  return 0
}

echo
echo "Targets:"
target() { printf '  %-58s %s\n' "$1" "$2"; }
target "faster than ImageMagick on every picture (time):" \
  "$(ratio_lines "$scratch/time" "" imagemagick "${pictures[@]}" | judge 0.9999 "${#pictures[@]}")"
target "  the same in instructions:" \
  "$(ratio_lines "$scratch/count" .total imagemagick "${pictures[@]}" | judge 0.9999 "${#pictures[@]}")"
phone=(photo.jpg photo.heic photo.avif)
target "within 1.2x of vipsthumbnail on the JPEG, HEIC and AVIF (time):" \
  "$(ratio_lines "$scratch/time" "" vips "${phone[@]}" | judge 1.2 "${#phone[@]}")"
target "  the same in instructions:" \
  "$(ratio_lines "$scratch/count" .total vips "${phone[@]}" | judge 1.2 "${#phone[@]}")"
echo
print_machine ""
exit_if_implausible
