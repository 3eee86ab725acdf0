# Shell code the benchmark scripts share; sourced, never run. The script
# sets `bench_name` (the prefix of its messages) before it sources this
# file, and then calls bench_rounds and bench_scratch. The loops and tables
# read the script's `pictures`, `columns`, `present` and `heading`.
# Names set here are read by the script, and names read here are set by it:
# shellcheck shell=bash disable=SC2034,SC2154

# rounds, runs_per_round and runs from ROUNDS and RUNS (timed runs per
# figure, taken in rounds that go over every command in turn): at least
# RUNS, a whole number of rounds.
bench_rounds() {
  rounds=${ROUNDS:-4}
  runs_per_round=$(((${RUNS:-20} + rounds - 1) / rounds))
  runs=$((runs_per_round * rounds))
}

# Makes `scratch`, a temporary directory named after $1, with the folders
# the rest of the arguments name; at exit, background counts still running
# are stopped and the directory is removed.
bench_scratch() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  shift
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM
  local folder
  for folder in "$@"; do mkdir -p "$scratch/$folder"; done
}

# shellcheck disable=SC2317  # run by the EXIT trap
bench_cleanup() {
  local running
  mapfile -t running < <(jobs -pr)
  [ ${#running[@]} -eq 0 ] || kill "${running[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}

# Times one command (the rest of the arguments) with hyperfine, without a
# shell in between, after one warm-up run, and adds its times (seconds, one
# a line) to a list. $1 names the figure, $2 is --ignore-failure for a
# command that is meant to fail, else "". A command that fails when it
# should not gets no figure. The command's environment is the caller's, so
# a variable set in front of the call reaches it.
time_command() {
  local name=$1 may_fail=$2
  shift 2
  if ! hyperfine -N ${may_fail:+"$may_fail"} --style none \
    --warmup 1 --runs "$runs_per_round" --export-json "$scratch/time/$name.json" \
    "$(printf '%q ' "$@")" >/dev/null 2>&1; then
    touch "$scratch/time/$name.failed"
    return 0
  fi
  awk '/"times": \[/ { inside = 1; next } inside && /\]/ { exit } inside { sub(/,$/, ""); print $1 }' \
    "$scratch/time/$name.json" >>"$scratch/time/$name.times"
}

# The median of figure $1's times, in ms with $2 decimals (default 2),
# unless a run of it failed.
median_ms() {
  local name=$1 decimals=${2:-2}
  [ ! -e "$scratch/time/$name.failed" ] && [ -s "$scratch/time/$name.times" ] || return 0
  sort -g "$scratch/time/$name.times" | awk -v d="$decimals" '{ t[NR] = $1 }
    END { printf "%." d "f", (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) * 1000 }' \
    >"$scratch/time/$name"
}

# Counts one command's instructions (the rest of the arguments) in every
# process and thread it makes, for figure $1; run in the background, where
# the job becomes valgrind itself, so that stopping the job stops the
# count. Callgrind follows a fork by itself, but the child starts with the
# parent's counts so far; a dump as the parent enters fork zeroes them
# first, so the parts of all processes add up to the run's instructions,
# each counted once. Our tools reap their decoder rather than kill it, so
# the child's part is always written. A variable set in front of the call
# reaches valgrind and so the command, without a process in between.
count_command() {
  local name=$1
  shift
  mkdir -p "$scratch/count/$name"
  exec valgrind --tool=callgrind --trace-children=yes --dump-before=fork \
    --callgrind-out-file="$scratch/count/$name/callgrind.%p" \
    --log-file="$scratch/count/$name/log" "$@" >/dev/null 2>&1
}

# Adds up the parts of count $1, in millions, once its run made $2. A run
# for which the script's bench_forks_decoder says yes must have a part from
# the decoding child (a process of its own), else the count is wrong: it is
# printed as IMPLAUSIBLE, left out, and `implausible` is set. A process
# writes callgrind.PID at its end and callgrind.PID.N at each dump, so the
# processes are the PIDs, whatever follows them.
implausible=0
total_count() {
  [ -s "$2" ] || return 0
  local processes
  processes=$(awk '/^totals:/ && $2 > 0 { print FILENAME }' "$scratch/count/$1"/callgrind.* |
    sed 's/.*callgrind\.//; s/\..*//' | sort -u | wc -l)
  if bench_forks_decoder "$1" && [ "$processes" -lt 2 ]; then
    echo "$bench_name: IMPLAUSIBLE count for $1: $processes process(es) counted, the decoder missing"
    implausible=1
    return 0
  fi
  awk '/^totals:/ { sum += $2 } END { printf "%.1f", sum / 1e6 }' \
    "$scratch/count/$1"/callgrind.* >"$scratch/count/$1.total"
}

# The loops below go over every picture and column of the script. They
# read its set_command, which fills `command` (and `output`) for column $1
# on picture $2, its output named behind the prefix $3, and its bench_run,
# which runs its arguments with the environment the column needs.

# One run of every command first: a command that fails gets no figures
# (`works` names those that ran), and the tool's frame must be the floor's
# byte for byte, or they did not do the same work (`mismatch` is then 1).
declare -A works
mismatch=0
run_each_once() {
  local picture column
  for picture in "${pictures[@]}"; do
    for column in "${columns[@]}"; do
      [ -n "${present[$column]}" ] || continue
      set_command "$column" "$picture" ""
      if bench_run "${command[@]}" >/dev/null 2>&1; then
        works[$column-$picture]=1
      else
        echo "$bench_name: $column failed on $picture; no figures for it"
      fi
    done
    if ! cmp -s "$scratch/out/tool-raw-$picture.raw" "$scratch/out/floor-$picture.raw"; then
      echo "$bench_name: the tool's frame and the floor's differ on $picture"
      mismatch=1
    fi
  done
}

# One round of timing: every command that works, once over.
time_each() {
  local picture column
  for picture in "${pictures[@]}"; do
    for column in "${columns[@]}"; do
      [ -n "${works[$column-$picture]:-}" ] || continue
      set_command "$column" "$picture" time-
      bench_run time_command "$column-$picture" "" "${command[@]}"
    done
  done
}

# Every figure's median, with $1 decimals (default 2).
median_each() {
  local picture column
  for picture in "${pictures[@]}"; do
    for column in "${columns[@]}"; do median_ms "$column-$picture" "$@"; done
  done
}

# Starts a count of every command that works, in the background, as many
# at a time as there are processors.
count_each() {
  local picture column
  for picture in "${pictures[@]}"; do
    for column in "${columns[@]}"; do
      [ -n "${works[$column-$picture]:-}" ] || continue
      while [ "$(jobs -pr | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
      set_command "$column" "$picture" count-
      bench_run count_command "$column-$picture" "${command[@]}" &
    done
  done
}

# Every count's total, once the counts have ended; a run that made no
# output file failed under valgrind, and counts nothing.
total_each() {
  local picture column
  for picture in "${pictures[@]}"; do
    for column in "${columns[@]}"; do
      set_command "$column" "$picture" count-
      total_count "$column-$picture" "$output"
    done
  done
}

# The figure in file $1, or nothing.
figure() { cat "$1" 2>/dev/null || true; }

# Prints one table: a row per picture, a cell of width $4 per column, from
# files named $1/<column>-<picture>$2, with each cell's ratio to column $3's.
print_table() {
  local directory=$1 suffix=$2 base_column=$3 width=$4 picture column value base
  printf '%-12s' picture
  for column in "${columns[@]}"; do printf '%*s' "$width" "${heading[$column]}"; done
  printf '\n'
  for picture in "${pictures[@]}"; do
    printf '%-12s' "$picture"
    base=$(figure "$directory/$base_column-$picture$suffix")
    for column in "${columns[@]}"; do
      value=$(figure "$directory/$column-$picture$suffix")
      if [ -z "$value" ]; then
        printf '%*s' "$width" -
      elif [ -z "$base" ]; then
        printf '%*s' "$width" "$value"
      else
        printf '%*s' "$width" "$(awk -v v="$value" -v b="$base" 'BEGIN { printf "%s (%.2fx)", v, v / b }')"
      fi
    done
    printf '\n'
  done
}

# The machine the figures come from, with $1 (if any) at the end.
print_machine() {
  echo "Machine: $(nproc) cores, $(grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)${1:-}"
}

# Ends the script with status 3 when a count was implausible.
exit_if_implausible() {
  if [ "$implausible" -ne 0 ]; then
    echo "$bench_name: some counts were implausible and are left out; see above"
    exit 3
  fi
}
