#!/usr/bin/env bash
# End-to-end benchmark: whole processes doing the same work on the same
# 480 x 272 pictures, side by side. The tool with a raw: and with a png:
# display, the floor (bench/floor.cpp: FreeImage's load and 5-6-5 conversion,
# the row reversal and one write of the frame, nothing else) and the peers a
# user would otherwise reach for, ImageMagick and ffmpeg, each making a
# 5-6-5 file. Prints hyperfine medians with their ratio to the floor, and
# callgrind instruction totals, which stay put on a noisy machine where
# times do not. Then checks the figures against the tool's targets.
#
#   bench/run_e2e.sh [BUILD_DIR]    BUILD_DIR configured with
#                                   -DVANTREL_BUILD_BENCH=ON (default: build-bench)
#   RUNS=20 ROUNDS=4                timed runs per figure, taken in rounds
#                                   that go over every command in turn
#
# Needs the Debian packages in bench/packages.txt; installs nothing, and
# leaves out a peer that is not installed. Everything it writes goes into
# one temporary directory, removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-bench}" && pwd)
bench_name=run_e2e
# shellcheck source-path=SCRIPTDIR source=bench_lib.sh
source "$here/bench_lib.sh"
bench_rounds

tool=$build/showimage/vantrel_showimage
floor=$build/bench/floor
make_pictures=$build/bench/make_pictures
bench_frame=$build/bench/bench_frame
pictures=(photo.png flat.png photo.bmp photo.jpg photo.gif photo16.png)
columns=(tool-raw tool-png floor imagemagick ffmpeg)
declare -A heading=([tool-raw]=tool-raw [tool-png]=tool-png [floor]=floor
  [imagemagick]=ImageMagick [ffmpeg]=ffmpeg)

for program in "$tool" "$floor" "$make_pictures" "$bench_frame"; do
  if [ ! -x "$program" ]; then
    echo "run_e2e: $program is missing; build with" >&2
    echo "  cmake -S . -B build-bench -DVANTREL_WERROR=ON -DVANTREL_BUILD_BENCH=ON" >&2
    echo "  cmake --build build-bench -j" >&2
    exit 2
  fi
done
for needed in hyperfine:hyperfine valgrind:valgrind; do
  if ! command -v "${needed%%:*}" >/dev/null; then
    echo "run_e2e: needs the Debian package ${needed#*:} (all: $(tr '\n' ' ' <"$here/packages.txt"))" >&2
    exit 2
  fi
done
# ImageMagick's own binary, so that no wrapper earlier in PATH is timed too.
imagemagick=$(command -v convert-im6.q16 || command -v convert || true)
ffmpeg=$(command -v ffmpeg || true)
declare -A present=([tool-raw]=1 [tool-png]=1 [floor]=1 [imagemagick]=${imagemagick:+1}
  [ffmpeg]=${ffmpeg:+1})
for peer in imagemagick ffmpeg; do
  [ -n "${present[$peer]}" ] || echo "run_e2e: $peer is not installed; its column stays empty"
done

bench_scratch vantrel-e2e pictures out time count
"$make_pictures" "$scratch/pictures" >/dev/null

# Fills `command` with what column $1 runs on picture $2, `displays` with
# the tool's display list and `output` with the file the run makes, named
# after both behind the prefix $3, so that runs side by side never share one.
set_command() {
  local column=$1 picture=$2
  local in=$scratch/pictures/$picture out=$scratch/out/$3$1-$2
  displays=none
  case "$column" in
    tool-raw) output=$out.raw command=("$tool" "$in") displays=raw:$output ;;
    tool-png) output=$out.png command=("$tool" "$in") displays=png:$output ;;
    floor) output=$out.raw command=("$floor" "$in" "$output") ;;
    imagemagick)
      output=$out.bmp
      command=("$imagemagick" "$in" -type TrueColor -flip -define bmp:subtype=RGB565 "BMP3:$output")
      ;;
    ffmpeg)
      output=$out.raw
      command=("$ffmpeg" -nostdin -v error -y -i "$in" -pix_fmt rgb565le -f rawvideo "$output")
      ;;
  esac
}

# Runs its arguments with the display list set_command chose.
bench_run() { VANTREL_DISPLAYS=$displays "$@"; }
run_each_once

# A tool run that decodes must count a part from its decoding child.
# shellcheck disable=SC2317  # called by total_count
bench_forks_decoder() { [[ $1 == tool-* && $1 != tool-none-* ]]; }

# Round after round over every command, so that a burst of load elsewhere
# on the machine falls on all of them alike rather than on one column.
echo "Timing $runs runs of each command, in $rounds rounds of $runs_per_round..."
for ((round = 0; round < rounds; round++)); do
  time_each
  # A 20000 x 20000 PNG of a few hundred kilobytes: refused from its header.
  VANTREL_DISPLAYS=raw:$scratch/out/time-bomb.raw time_command tool-raw-bomb --ignore-failure \
    "$tool" "$scratch/pictures/bomb.png"
done
median_each 2
median_ms tool-raw-bomb

echo "Counting instructions under callgrind, $(nproc) runs at a time..."
count_each
VANTREL_DISPLAYS=raw:$scratch/out/count-bomb.raw count_command tool-raw-bomb \
  "$tool" "$scratch/pictures/bomb.png" &
# A run that ends with "No displays found": the display list is empty.
for picture in "${pictures[@]}"; do
  VANTREL_DISPLAYS="" count_command "tool-none-$picture" "$tool" "$scratch/pictures/$picture" &
done
wait
total_each
total_count tool-raw-bomb "$scratch/pictures/bomb.png"
for picture in "${pictures[@]}"; do
  total_count "tool-none-$picture" "$scratch/pictures/$picture"
done
# Any count below the floor's half did not do the work, whatever it says.
for picture in "${pictures[@]}"; do
  for column in tool-raw tool-png; do
    value=$(cat "$scratch/count/$column-$picture.total" 2>/dev/null || true)
    base=$(cat "$scratch/count/floor-$picture.total" 2>/dev/null || true)
    if [ -n "$value" ] && [ -n "$base" ] && awk -v v="$value" -v b="$base" 'BEGIN { exit !(v < b / 2) }'; then
      echo "run_e2e: IMPLAUSIBLE count for $column on $picture: $value M against the floor's $base M"
      implausible=1
      rm -f "$scratch/count/$column-$picture.total"
    fi
  done
done

# Nothing else runs meanwhile. In a process that has decoded the picture
# before, DecodeFrame takes hardly a page fault; the confined child (which
# also loads FreeImage, as the tool's does) takes many, so the difference is
# an upper bound on what confinement adds.
echo "Timing DecodeFrame against the confined decode (bench_frame)..."
"$bench_frame" --benchmark_min_time=0.1 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv \
  >"$scratch/bench_frame.csv" 2>/dev/null || true

echo
echo "Median wall-clock time per run, ms, of $runs runs (ratio to the floor):"
print_table "$scratch/time" "" floor 20
echo
echo "Instructions per run, millions (ratio to the floor); callgrind over every process"
echo "of the run (the tool's forked decoder included, each instruction counted once):"
print_table "$scratch/count" .total floor 20

# The worst case of a target over the pictures: prints "met" or "MISSED"
# and the figures. Reads lines of "<picture> <value>" on standard input;
# $1 is the limit, $2 how a value is shown, $3 (optional) how many pictures
# must have a figure: with fewer, it says so and never "met".
judge() {
  awk -v limit="$1" -v shown="$2" -v expected="${3:-0}" '
    NF == 2 { if (n == 0 || $2 > worst) { worst = $2; at = $1 } n++ }
    END {
      if (n == 0) { print "no figures"; exit }
      if (n < expected) { printf "INCOMPLETE: figures for %d of %d pictures\n", n, expected; exit }
      printf "%s (worst " shown " on %s)\n", worst <= limit ? "met" : "MISSED", worst, at
    }'
}

# "<picture> <figure $3 over figure $4>" for every picture with both, as a
# ratio, or as a difference where $5 is "-".
pair_lines() {
  local directory=$1 suffix=$2 over=$3 under=$4 op=${5:-/} picture a b
  for picture in "${pictures[@]}"; do
    a=$(figure "$directory/$over-$picture$suffix")
    b=$(figure "$directory/$under-$picture$suffix")
    [ -n "$a" ] && [ -n "$b" ] &&
      awk -v p="$picture" -v a="$a" -v b="$b" -v op="$op" 'BEGIN { print p, op == "-" ? a - b : a / b }'
  done
  return 0
}

# The tool's time over the fastest peer's, per picture.
peer_lines() {
  local picture tool_ms peer_ms fastest
  for picture in "${pictures[@]}"; do
    tool_ms=$(figure "$scratch/time/tool-raw-$picture")
    fastest=
    for column in imagemagick ffmpeg; do
      peer_ms=$(figure "$scratch/time/$column-$picture")
      [ -n "$peer_ms" ] || continue
      fastest=$(awk -v a="$peer_ms" -v b="$fastest" 'BEGIN { print (b == "" || a < b) ? a : b }')
    done
    [ -n "$tool_ms" ] && [ -n "$fastest" ] &&
      awk -v p="$picture" -v a="$tool_ms" -v b="$fastest" 'BEGIN { print p, a / b }'
  done
  return 0
}

# bench_frame's medians, ms, as files like the tables': in-process and
# confined, per picture.
split_bench_frame() {
  mkdir -p "$scratch/frame"
  awk -F, -v to="$scratch/frame" '/_median"/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
      split(name, part, "/"); printf "%.2f\n", $3 > (to "/" part[1] "-" part[2])
    }' "$scratch/bench_frame.csv"
}
split_bench_frame

echo
echo "Frame preparation in a process that has decoded the picture before (bench_frame"
echo "medians, ms): in-process, in the confined child, and what the child adds:"
printf '%-12s%20s%22s%12s\n' picture DecodeFrame PrepareFrame added
for picture in "${pictures[@]}" bomb.png; do
  in_process=$(figure "$scratch/frame/DecodeFrame-$picture")
  confined=$(figure "$scratch/frame/PrepareFrame-$picture")
  [ -n "$in_process" ] && [ -n "$confined" ] || continue
  printf '%-12s%20s%22s%12s\n' "$picture" "$in_process" "$confined" \
    "$(awk -v a="$confined" -v b="$in_process" 'BEGIN { printf "%+.2f", a - b }')"
done

echo
echo "Targets:"
target() { printf '  %-62s %s\n' "$1" "$2"; }
target "tool-raw instructions within 1.10x of the floor's:" \
  "$(pair_lines "$scratch/count" .total tool-raw floor | judge 1.10 '%.3fx' "${#pictures[@]}")"
target "tool-raw faster than every peer (time / fastest peer's):" \
  "$(peer_lines | judge 0.9999 '%.2fx')"
target "png: display adds at most 20 % (tool-png / tool-raw time):" \
  "$(pair_lines "$scratch/time" "" tool-png tool-raw | judge 1.20 '%.2fx')"
target "  the same in instructions:" \
  "$(pair_lines "$scratch/count" .total tool-png tool-raw | judge 1.20 '%.2fx')"
target "confined decode adds at most 1 ms (bench_frame):" \
  "$(pair_lines "$scratch/frame" "" PrepareFrame DecodeFrame - | judge 1.0 '+%.2f ms' "${#pictures[@]}")"
target "  the tool's run over the floor's (tool-raw - floor time):" \
  "$(pair_lines "$scratch/time" "" tool-raw floor - | judge 1.0 '+%.2f ms')"
target "\"No displays found\" at most 1/4 of a full run (instructions):" \
  "$(pair_lines "$scratch/count" .total tool-none tool-raw | judge 0.25 '%.3fx' "${#pictures[@]}")"
bomb_count=$(figure "$scratch/count/tool-raw-bomb.total")
target "wrong-size bomb answered in under 50 ms (tool-raw time):" \
  "$(echo "bomb.png $(figure "$scratch/time/tool-raw-bomb")" | judge 50 '%.2f ms')${bomb_count:+, $bomb_count M instructions}"
echo
print_machine ""
exit_if_implausible
exit "$mismatch"
