#!/usr/bin/env bash
# The Windows tool under Wine against a floor built the same way
# (bench/floor_in_process.cpp: the tool's own decode in one process and one
# write of the frame; no display library, no decoding process). Every run
# is a whole Wine process, whose start is most of a short run's time, so the
# figures are relative only: the tool's time over the floor's on the same
# picture, and the tool's start (no argument: it prints its usage) and a run
# that finds no display, for what the start alone costs. Wine is not
# Windows; no figure here says how fast the tool is on Windows.
#
#   bench/run_windows.sh [BUILD_DIR]   a Windows build tree (default: build-win64),
#                                      built with -DVANTREL_BUILD_BENCH=ON
#   RUNS=20 ROUNDS=4                   timed runs per figure, taken in rounds
#
# Needs hyperfine and ImageMagick (bench/packages.txt) and Wine; installs
# nothing. Everything it writes goes into one temporary directory, removed
# at the end; the Wine prefix is the build tree's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-win64}" && pwd)
bench_name=run_windows
# shellcheck source-path=SCRIPTDIR source=bench_lib.sh
source "$here/bench_lib.sh"
bench_rounds

folder=$build/tool-folder
tool=$folder/vantrel_showimage.exe
floor=$folder/floor_in_process.exe
for program in "$tool" "$floor"; do
  if [ ! -f "$program" ]; then
    echo "run_windows: $program is missing; build with" >&2
    echo "  cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-win64.cmake \\" >&2
    echo "    -DVANTREL_WINDOWS_DEPS=\$(scripts/windows_deps win64) -DVANTREL_BUILD_BENCH=ON" >&2
    echo "  cmake --build build-win64 -j" >&2
    exit 2
  fi
done
for needed in hyperfine:hyperfine convert:imagemagick wine:wine; do
  if ! command -v "${needed%%:*}" >/dev/null; then
    echo "run_windows: needs the Debian package ${needed#*:}" >&2
    exit 2
  fi
done

export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all
# Makes the prefix if need be and a server that stays, as the tests do.
"$here/../cmake/wine-run.sh" "$WINEPREFIX" cmd.exe /c exit
wine=$(command -v wine)

bench_scratch vantrel-win-bench pictures out time
dos() { printf 'Z:%s' "$1" | tr / '\\'; }

# The pictures of bench/run_e2e.sh, made with ImageMagick: one 480 x 272
# scene, smooth with fine detail (a fractal of fixed seed), in each format,
# and a flat one of a few plain panels.
pictures=(photo.png flat.png photo.bmp photo.jpg photo.gif photo16.png)
p=$scratch/pictures
convert -seed 7 -size 480x272 plasma:fractal -attenuate 0.3 +noise Uniform "$p/photo.png"
convert -size 480x272 xc:navy -fill orange -draw 'rectangle 0,0 239,135' \
  -fill white -draw 'rectangle 240,136 479,271' "$p/flat.png"
convert "$p/photo.png" "BMP3:$p/photo.bmp"
convert "$p/photo.png" -quality 90 "$p/photo.jpg"
convert "$p/photo.png" "$p/photo.gif"
convert "$p/photo.png" -depth 16 "PNG48:$p/photo16.png"

columns=(tool-raw tool-png floor)
declare -A present=([tool-raw]=1 [tool-png]=1 [floor]=1)
# Fills `command` and `displays` for column $1 on picture $2, the output
# named after both behind the prefix $3.
set_command() {
  local in out
  in=$(dos "$p/$2") out=$(dos "$scratch/out/$3$1-$2")
  displays=
  case "$1" in
    tool-raw) command=("$wine" "$tool" "$in") displays=raw:$out.raw ;;
    tool-png) command=("$wine" "$tool" "$in") displays=png:$out.png ;;
    floor) command=("$wine" "$floor" "$in" "$out.raw") ;;
  esac
}

# Runs its arguments with the display list set_command chose.
bench_run() { VANTREL_DISPLAYS=$displays "$@"; }
run_each_once

echo "Timing $runs runs of each command under Wine, in $rounds rounds of $runs_per_round..."
for ((round = 0; round < rounds; round++)); do
  time_each
  VANTREL_DISPLAYS="" time_command tool-usage --ignore-failure "$wine" "$tool"
  VANTREL_DISPLAYS="" time_command tool-none --ignore-failure "$wine" "$tool" "$(dos "$p/photo.png")"
done
median_each 2
median_ms tool-usage
median_ms tool-none

ratio() { [ -n "$1" ] && [ -n "$2" ] && awk -v v="$1" -v b="$2" 'BEGIN { printf "%.2f", v / b }'; }

echo
echo "Median wall-clock time per run under Wine, ms, of $runs runs (ratio to the floor):"
printf '%-12s%20s%20s%12s\n' picture tool-raw tool-png floor
for picture in "${pictures[@]}"; do
  base=$(figure "$scratch/time/floor-$picture")
  printf '%-12s' "$picture"
  for column in tool-raw tool-png; do
    value=$(figure "$scratch/time/$column-$picture")
    if [ -z "$value" ]; then
      printf '%20s' -
    elif [ -z "$base" ]; then
      printf '%20s' "$value"
    else
      printf '%20s' "$value ($(ratio "$value" "$base"))"
    fi
  done
  printf '%12s\n' "${base:--}"
done
echo
echo "The tool's start alone: no argument $(figure "$scratch/time/tool-usage") ms," \
  "no display $(figure "$scratch/time/tool-none") ms"
print_machine "; $(wine --version)"
exit "$mismatch"
