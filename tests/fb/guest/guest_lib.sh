# Sourced by the guest scenario scripts, which run chrooted into the host's
# root inside the guest. They only record: the tool's answers, the device's
# mode and memory; the host checks the records (run.sh).
# Usage: source guest_lib.sh RESULTS_DIR
set -u
results=$1
# Sets BUILD, CACHE, HELPER, TOOL, DRIVE, PICTURE, FRAME, PATTERN.
source "$results/guest.conf"

# Lines of guest.log carry the guest's uptime, to see where a slow run went.
log() { echo "guest $(cut -d' ' -f1 /proc/uptime): $*"; }

# Loads a module group prepared by prepare.sh; PARAMETERS go to its last module.
load_modules() {
  local group=$1 last module
  shift
  last=$(tail -n 1 "$CACHE/modules/$group.order")
  while read -r module; do
    if [ "$module" = "$last" ]; then
      busybox insmod "$CACHE/modules/$module" "$@" || log "cannot load $module"
    else
      busybox insmod "$CACHE/modules/$module" || log "cannot load $module"
    fi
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

# One run of the tool against fb0 with its mode, memory and sysfs pan recorded
# around it: NAME DISPLAYS [ENV...].
tool_scenario() {
  local name=$1
  log "scenario $name"
  fill fb0
  record_mode fb0 "$name-before"
  dump fb0 "$name-before"
  run_tool "$@"
  dump fb0 "$name-after"
  record_mode fb0 "$name-after"
}
