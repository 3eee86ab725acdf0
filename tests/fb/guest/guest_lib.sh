# Sourced by the guest scenario scripts, which run chrooted into the host's
# root inside the guest. They only record: the tool's answers, the device's
# mode and memory; the host checks the records (run.sh).
# Usage: source guest_lib.sh RESULTS_DIR
set -u
results=$1
# Sets BUILD, CACHE, HELPER, TOOL, DRIVE, PICTURE, FRAME, PATTERN, and for
# the DRM boots DRM_HELPER, DISPLAYS (the diagnostics command), OTHER_FRAME
# (the picture in inverted colours) and KERNEL (stable or backports).
source "$results/guest.conf"

# Lines of guest.log carry the guest's uptime, to see where a slow run went.
log() { echo "guest $(cut -d' ' -f1 /proc/uptime): $*"; }

# Loads a module group prepared by prepare.sh, skipping modules already
# loaded. A parameter MODULE:NAME=VALUE goes to that module (busybox's insmod
# does not take module parameters from the kernel command line); any other
# parameter goes to the group's last module.
load_modules() {
  local group=$1 last module name parameter parameters
  shift
  last=$(tail -n 1 "$CACHE/modules/$group.order")
  while read -r module; do
    name=${module%.ko}
    [ -d "/sys/module/$name" ] && continue
    parameters=()
    for parameter in "$@"; do
      case $parameter in
        "$name":*) parameters+=("${parameter#*:}") ;;
        *:*) ;;
        *) [ "$module" = "$last" ] && parameters+=("$parameter") ;;
      esac
    done
    busybox insmod "$CACHE/modules/$module" "${parameters[@]}" || log "cannot load $module"
  done <"$CACHE/modules/$group.order"
}

# The kernel's text console draws on every framebuffer it is bound to;
# unbound, the device's pixels are the scenarios' alone.
unbind_fbcon() {
  local console
  for console in /sys/class/vtconsole/vtcon*; do
    if grep -q 'frame buffer' "$console/name" && [ "$(cat "$console/bind")" = 1 ]; then
      echo 0 >"$console/bind" || log "cannot unbind $console"
    fi
  done
}

# Runs the tool on the test picture; DISPLAYS "-" leaves VANTREL_DISPLAYS unset.
run_tool() {
  local name=$1 displays=$2
  shift 2
  if [ "$displays" = - ]; then
    env -u VANTREL_DISPLAYS "$@" "$TOOL" "$PICTURE" >"$results/$name.out" 2>"$results/$name.err"
  else
    env VANTREL_DISPLAYS="$displays" "$@" "$TOOL" "$PICTURE" \
      >"$results/$name.out" 2>"$results/$name.err"
  fi
  echo $? >"$results/$name.status"
}

record_mode() { "$HELPER" mode-show "/dev/$1" >"$results/$2.mode" 2>&1; }
dump() { cat "/dev/$1" >"$results/$2.fb"; }
fill() { cat "$PATTERN" >"/dev/$1" || log "cannot fill /dev/$1"; }
set_mode() {
  local device=$1
  shift
  "$HELPER" mode-set "/dev/$device" "$@" >/dev/null || log "cannot set mode $device $*"
}

# Asks the host for qemu's screendump of the emulated screen and waits for it.
screendump() {
  local name=$1 waited=0
  touch "$results/request-$name"
  while [ ! -e "$results/done-$name" ] && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

# One run of the tool against fb0 with its mode and memory recorded around
# it, fb0 as it was found: NAME DISPLAYS [ENV...].
recorded_run() {
  local name=$1
  record_mode fb0 "$name-before"
  dump fb0 "$name-before"
  run_tool "$@"
  dump fb0 "$name-after"
  record_mode fb0 "$name-after"
}

# The same, on fb0 filled with the pattern first: NAME DISPLAYS [ENV...].
tool_scenario() {
  log "scenario $1"
  fill fb0
  recorded_run "$@"
}

# The scenario below watches processes racing the decoder's 5 s deadline on
# one emulated processor, so it starts no program and no subshell while it
# watches: every read is a builtin.

# A process's seccomp mode into `mode`, empty once the process is gone.
seccomp_mode() {
  local key value
  mode=""
  while read -r key value; do
    if [ "$key" = Seccomp: ]; then
      mode=$value
      return
    fi
  done <"/proc/$1/status"
}

# Whether a process maps /dev/fb0 now.
maps_panel() {
  local line
  while read -r line; do
    case "$line" in *" /dev/fb0"*) return 0 ;; esac
  done <"/proc/$1/maps"
  return 1
}

# The guest's uptime into `uptime`, to log when each stage was reached.
read_uptime() {
  local rest
  read -r uptime rest </proc/uptime
}

# A 10 ms wait on a FIFO nobody writes to: a busy loop would take the only
# processor from the tool and its child, which are what is awaited. The
# FIFO lives in the guest's own /dev: one on the 9p shares reads as at its
# end at once.
readonly idle_fifo=/dev/scenario-idle
pause() {
  pauses=$((pauses + 1))
  read -r -t 0.01 -u "$idle"
}

# While the tool's decoder runs (an empty PICT keeps FreeImage's reader
# looping until the deadline), records what the tool and its decoding child
# map and hold: the child starts before the panel is opened. The waits are
# bounded by time, not by a count of looks: how long the tool takes to
# start (loading its libraries over 9p) depends on how busy the host is,
# and the deadline only starts once the child is forked. The child is
# stopped as soon as it is under its filter (it can open nothing after
# that, so what it holds is final), the tool once it has the panel mapped,
# so that the records do not race the decode's deadline on a slow guest.
decoder_holdings() {
  local empty=$results/empty.pct idle tool child="" mode="" uptime give_up
  local seen=none filtered=none mapped=none pauses=0
  log "scenario decoder-holdings"
  : >"$empty"
  [ -p "$idle_fifo" ] || mkfifo "$idle_fifo"
  exec {idle}<>"$idle_fifo"
  give_up=$((SECONDS + 60))
  VANTREL_DISPLAYS=fb:/dev/fb0 "$TOOL" "$empty" >/dev/null 2>&1 {idle}<&- &
  tool=$!
  while [ -z "$child" ] && [ -d "/proc/$tool" ] && [ $SECONDS -lt $give_up ]; do
    read -r child <"/proc/$tool/task/$tool/children" 2>/dev/null
    [ -n "$child" ] || pause
  done
  [ -n "$child" ] && read_uptime && seen=$uptime
  while [ -n "$child" ] && [ -d "/proc/$child" ] && [ $SECONDS -lt $give_up ]; do
    seccomp_mode "$child" 2>/dev/null
    [ "$mode" = 2 ] && kill -STOP "$child" && read_uptime && filtered=$uptime && break
    pause
  done
  while [ "$filtered" != none ] && [ -d "/proc/$tool" ] && [ $SECONDS -lt $give_up ]; do
    maps_panel "$tool" 2>/dev/null && kill -STOP "$tool" && read_uptime && mapped=$uptime && break
    pause
  done
  exec {idle}>&-
  echo "Seccomp: $mode" >"$results/decoder-holdings-child.status"
  ls -l "/proc/$child/fd/" >"$results/decoder-holdings-child.fds" 2>&1
  cat "/proc/$child/maps" >"$results/decoder-holdings-child.maps" 2>/dev/null
  cat "/proc/$tool/maps" >"$results/decoder-holdings-tool.maps" 2>/dev/null
  log "decoder-holdings: child ${child:-none} seen at $seen, filtered at $filtered," \
    "panel mapped at $mapped, seccomp mode ${mode:-none}, $pauses pauses"
  kill -KILL "$tool" ${child:+"$child"} 2>/dev/null
  wait "$tool" 2>/dev/null
}

# ---- DRM cards ----

# Which framebuffer devices exist now (none, with the emulation off).
record_framebuffers() { ls /dev/fb* >"$results/$1.fbs" 2>/dev/null; }

# The card's CRTCs: mode, and format and pitch of the framebuffer they scan.
drm_state() { "$DRM_HELPER" state /dev/dri/card0 >"$results/$1.state" 2>&1; }

wait_for() {
  local waited=0
  while [ ! -e "$1" ] && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

# The tool on a DRM card: NAME DISPLAYS [ENV...]; the CRTC state once it
# has exited, and the screen then.
drm_tool_scenario() {
  log "scenario $1"
  run_tool "$@"
  drm_state "$1-after"
  screendump "$1"
}

# The inverted frame drawn through the seven functions on display 0, held
# open while the screen and the CRTC state are recorded, then closed:
# NAME [DISPLAYS] (default "-": the default scan's display 0).
held_scenario() {
  local name=$1 displays=${2:--} drive setting=(env -u VANTREL_DISPLAYS)
  log "scenario $name"
  [ "$displays" = - ] || setting=(env VANTREL_DISPLAYS="$displays")
  "${setting[@]}" DRIVE_HOLD="$results/$name" "$DRIVE" "$OTHER_FRAME" \
    >"$results/$name.out" 2>"$results/$name.err" &
  drive=$!
  wait_for "$results/$name.drawn"
  drm_state "$name-held"
  screendump "$name-held"
  touch "$results/$name.release"
  wait "$drive"
  echo $? >"$results/$name.status"
  drm_state "$name-after"
  screendump "$name-after"
}

# The diagnostics command: NAME DISPLAYS [COMMAND PREFIX...] ("-": unset).
displays_scenario() {
  local name=$1 displays=$2
  shift 2
  log "scenario $name"
  if [ "$displays" = - ]; then
    env -u VANTREL_DISPLAYS "$@" "$DISPLAYS" >"$results/$name.out" 2>"$results/$name.err"
  else
    env VANTREL_DISPLAYS="$displays" "$@" "$DISPLAYS" >"$results/$name.out" 2>"$results/$name.err"
  fi
  echo $? >"$results/$name.status"
}

# Another program holding the card's master while COMMAND... runs.
while_held() {
  local holder
  rm -f "$results/holder.ready"
  "$DRM_HELPER" hold /dev/dri/card0 "$results/holder.ready" 2>"$results/holder.err" &
  holder=$!
  wait_for "$results/holder.ready"
  "$@"
  kill "$holder"
  wait "$holder" 2>/dev/null
}
