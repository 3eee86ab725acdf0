# The boot-picture service in the installed system of the guest (see
# boot-splash.sh). The real udev daemon handles the kernel's events with the
# package's rule among the system's; in place of systemd, which busybox's
# guest cannot run, a stand-in reads the devices udev has handled and, for
# each that first appears tagged for systemd with the service in
# SYSTEMD_WANTS, asks for the unit as systemd would: a start while a run is
# under way merges into it; otherwise the unit's conditions decide, then
# its ExecStartPre and ExecStart run with its EnvironmentFile, all read from
# the installed unit file. Records what it asked and what each run did.
source "$(dirname "$0")/guest_lib.sh" "$1"

# systemd's programs refuse to work in a chroot, which is this guest's
# artefact, not the installed system's: told to go on, udevd, the monitor
# and the unit's udevadm settle work as on a booted system.
export SYSTEMD_IGNORE_CHROOT=1

readonly unit=/lib/systemd/system/vantrel-splash.service
readonly picture=/etc/vantrel/splash.png
readonly state=/run/splash-standin
requests=$results/splash.requests

# Every value of KEY= in the unit, one a line.
unit_values() { sed -n "s/^$1=//p" "$unit"; }

# One of the unit's conditions, KIND and ARGUMENT without its prefixes.
condition_holds() {
  case $1 in
    ConditionPathExists) [ -e "$2" ] ;;
    ConditionPathExistsGlob) compgen -G "$2" >/dev/null ;;
    *) return 2 ;;
  esac
}

# As systemd evaluates them: every plain condition holds, and of those
# marked "|" (triggering) at least one does; "!" negates. Answers run, skip
# or unknown (a kind of condition this stand-in cannot evaluate).
conditions() {
  local kind argument triggering=no triggered=no negate answer
  while IFS='=' read -r kind argument; do
    local is_trigger=no
    [ "${argument#|}" = "$argument" ] || { is_trigger=yes; argument=${argument#|}; }
    negate=no
    [ "${argument#!}" = "$argument" ] || { negate=yes; argument=${argument#!}; }
    condition_holds "$kind" "$argument"
    answer=$?
    [ $answer = 2 ] && { echo "unknown $kind"; return; }
    [ $negate = yes ] && answer=$((1 - answer))
    if [ $is_trigger = yes ]; then
      triggering=yes
      [ $answer = 0 ] && triggered=yes
    elif [ $answer != 0 ]; then
      echo skip
      return
    fi
  done < <(grep '^Condition' "$unit")
  [ $triggering = yes ] && [ $triggered = no ] && { echo skip; return; }
  echo run
}

# One command line of the unit as systemd runs it: a clean environment with
# the unit's EnvironmentFile (optional when marked "-"), the words split on
# blanks (the unit quotes nothing). Records NAME.out, .err and .status.
exec_line() {
  local name=$1 line=$2 file words environment=()
  file=$(unit_values EnvironmentFile)
  if [ -n "$file" ] && [ -e "${file#-}" ]; then
    mapfile -t environment < <(grep -v -e '^#' -e '^$' "${file#-}")
  fi
  read -ra words <<<"${line#-}"
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin SYSTEMD_IGNORE_CHROOT=1 \
    "${environment[@]}" "${words[@]}" \
    >"$results/$name.out" 2>"$results/$name.err"
  echo $? >"$results/$name.status"
}

# The unit's run: ExecStartPre (a failure ignored where it is marked "-",
# else the end of the run), then ExecStart.
run_unit() {
  local n=$1 pre
  pre=$(unit_values ExecStartPre)
  if [ -n "$pre" ]; then
    exec_line "splash-run-$n-pre" "$pre"
    if [ "$(cat "$results/splash-run-$n-pre.status")" != 0 ] && [ "${pre#-}" = "$pre" ]; then
      return
    fi
  fi
  exec_line "splash-run-$n" "$(unit_values ExecStart)"
}

# A start of the unit asked for by WHO, in the current phase.
start_unit() {
  local who=$1 phase outcome n
  phase=$(cat "$state/phase")
  if [ -e "$state/active" ]; then
    outcome=merged
  else
    outcome=$(conditions)
    if [ "$outcome" = run ]; then
      n=$(($(cat "$state/runs") + 1))
      echo $n >"$state/runs"
      outcome="run $n"
      touch "$state/active"
      (run_unit $n; rm -f "$state/active") &
    fi
  fi
  echo "$phase $who $outcome" >>"$requests"
  log "start of the unit for $who: $outcome"
}

# udev's handled events, one block of KEY=value lines each: a device that is
# added tagged for systemd starts the units it wants (systemd starts them
# when the device first becomes active, never on its later events).
standin() {
  local line action="" name="" tags="" wants=""
  while IFS= read -r line; do
    case $line in
      "monitor will print"*) touch "$state/listening" ;;
      ACTION=*) action=${line#*=} ;;
      DEVNAME=*) name=${line#*=} ;;
      DEVPATH=*) [ -n "$name" ] || name=${line##*/} ;;
      CURRENT_TAGS=*) tags=${line#*=} ;;
      SYSTEMD_WANTS=*) wants=${line#*=} ;;
      "")
        if [ "$action" = add ] && [[ $tags == *:systemd:* ]] &&
          [[ " $wants " == *" ${unit##*/} "* ]]; then
          start_unit "${name#/dev/}"
        fi
        action="" name="" tags="" wants=""
        ;;
    esac
  done
}

# Waits until udev has handled every event, the stand-in has read them and
# no run is under way.
quiet() {
  local waited=0
  udevadm settle --timeout=60 || log "udev did not settle"
  sleep 2
  while [ -e "$state/active" ] && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

mkdir -p "$state"
echo 0 >"$state/runs"
: >"$requests"
/lib/systemd/systemd-udevd --daemon --resolve-names=never || { log "udevd did not start"; exit 1; }
stdbuf -oL udevadm monitor --udev --property | standin &
wait_for "$state/listening"
log "udev and the stand-in are listening"

# Boot: the unit is wanted by sysinit.target, so the system manager starts
# it once at boot, before any display exists (the conditions skip it).
echo boot >"$state/phase"
grep -qx 'WantedBy=sysinit.target' "$unit" && start_unit sysinit.target
quiet

# A DRM card and its framebuffer emulation appear together, the picture in
# place: one run, which shows it on display 0.
echo together >"$state/phase"
mkdir -p "${picture%/*}"
cp "$PICTURE" "$picture"
log "loading cirrus"
load_modules cirrus
quiet
record_framebuffers together
screendump together

# No picture: a framebuffer appears and nothing happens, the conditions
# skip the unit. The first framebuffer holds a pattern, so that a run that
# drew or cleared anything before finding no picture would show.
echo no-picture >"$state/phase"
rm "$picture"
cat "$PATTERN" >/dev/fb0 2>/dev/null
dump fb0 no-picture-before
log "loading vfb"
load_modules vfb vfb_enable=1 mode_option=480x272M-16 videomemorysize=261120
quiet
dump fb0 no-picture-after
record_framebuffers no-picture

# The next boot, the displays there before the system manager ran (or
# before the unit was enabled) and the picture back: the start at boot
# draws it on display 0, the 480x272 framebuffer first in the scan.
echo next-boot >"$state/phase"
cp "$PICTURE" "$picture"
cat "$PATTERN" >/dev/fb0 2>/dev/null
dump fb0 next-boot-before
start_unit sysinit.target
quiet
dump fb0 next-boot-after
screendump next-boot
udevadm control --exit
