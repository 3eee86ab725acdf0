# shellcheck shell=bash
# The boot-picture service and its udev rule as installed, sourced by
# package_test.sh (which defines fail, skip_note and $work):
#   - systemd-analyze verify finds nothing to say about the unit;
#   - the unit's conditions, evaluated by systemd itself, run the picture
#     only when the picture exists and a framebuffer or DRM card does;
#   - the udev rule, run by udevadm on synthetic devices, asks systemd for the
#     unit on framebuffers and DRM cards, and on nothing else;
#   - the unit's command line, run as systemd would run it once a device has
#     appeared, shows the picture on display 0 (a png: display here).
# Not covered here: systemd's own handling of the rule's request (starting
# the unit when the device unit becomes active, merging the starts of
# devices that appear together) needs a running system manager.

splash_unit=vantrel-splash.service
splash_console_unit=vantrel-splash-console.service
splash_getty_unit=vantrel-splash-getty.service
splash_picture=/etc/vantrel/splash.png

# The value of KEY= in the unit, or every value, one a line, if it repeats.
unit_values() {
  sed -n "s/^$2=//p" "$1"
}

# systemd-analyze verify prints nothing and succeeds. The unit of a package
# (tool_prefix /usr) names /usr/bin/vantrel_showimage, which is not on this
# machine: a copy that runs the unpacked tool is verified instead (the
# command line itself is checked in check_splash_run). The manual page it
# names is looked up in the installed tree.
check_unit_verifies() {
  local unit=$1 root=$2 prefix=$3 tool_prefix=$4 output
  if [ "$tool_prefix" = /usr ]; then
    mkdir -p "$work/verify"
    sed "s|^\(Exec[A-Za-z]*=-\?\)/usr/|\1$root/usr/|" "$unit" >"$work/verify/${unit##*/}"
    unit=$work/verify/${unit##*/}
  fi
  output=$(MANPATH=$root$prefix/share/man systemd-analyze verify "$unit" 2>&1) ||
    fail "systemd-analyze verify failed: $output"
  [ -z "$output" ] || fail "systemd-analyze verify reports: $output"
}

# The unit's conditions, with /etc and /dev moved into a scratch tree, as
# systemd evaluates them: picture, framebuffer, DRM card -> starts or not.
check_unit_conditions() {
  local unit=$1 sim=$work/conditions case picture fb card expected conditions
  mapfile -t conditions < <(grep '^Condition' "$unit" | sed "s|/etc/|$sim/etc/|; s|/dev/|$sim/dev/|")
  [ ${#conditions[@]} -gt 0 ] || fail "the unit has no conditions"
  for case in "yes yes no run" "yes no yes run" "yes yes yes run" \
    "no yes yes skip" "yes no no skip"; do
    read -r picture fb card expected <<<"$case"
    rm -rf "$sim"
    mkdir -p "$sim/etc/vantrel" "$sim/dev/dri"
    [ "$picture" = no ] || : >"$sim$splash_picture"
    [ "$fb" = no ] || : >"$sim/dev/fb0"
    [ "$card" = no ] || : >"$sim/dev/dri/card0"
    local outcome=skip
    if systemd-analyze condition "${conditions[@]}" >/dev/null 2>&1; then outcome=run; fi
    [ "$outcome" = "$expected" ] ||
      fail "picture $picture, framebuffer $fb, DRM card $card: the unit would $outcome, not $expected"
  done
}

# Runs in a mount namespace of its own: a tmpfs /sys holding one synthetic
# device, /dev and udev's folders on tmpfs too, and the rule as the only one.
# Prints the properties udevadm test computes for the event.
udev_probe() {
  local rule=$1 subsystem=$2 name=$3 action=$4 uevent=$5
  local device=/sys/devices/virtual/$subsystem/$name
  mount -t tmpfs tmpfs /sys
  mkdir -p "$device" "/sys/class/$subsystem"
  printf '%b' "$uevent" >"$device/uevent"
  ln -s "../../../../class/$subsystem" "$device/subsystem"
  ln -s "../../devices/virtual/$subsystem/$name" "/sys/class/$subsystem/$name"
  # A folder that does not exist holds no rule and needs no cover: making it
  # would change the real file system.
  local dir
  for dir in /dev /run /etc/udev/rules.d /usr/lib/udev/rules.d /usr/local/lib/udev/rules.d; do
    [ -d "$dir" ] || continue
    mount -t tmpfs tmpfs "$dir"
  done
  cp "$rule" /usr/lib/udev/rules.d/
  SYSTEMD_DEVICE_VERIFY_SYSFS=0 udevadm test --action="$action" "$device" 2>/dev/null
}

# The rule, on devices as the kernel announces them: subsystem, name, action,
# uevent contents, and whether systemd must be asked for the unit.
check_udev_rule() {
  local rule=$1
  if udevadm verify --help >/dev/null 2>&1; then
    local output
    output=$(udevadm verify "$rule" 2>&1) || fail "udevadm verify: $output"
  else
    skip_note "this udevadm has no verify command; the rule is checked with udevadm test only"
  fi
  if ! unshare --mount true 2>/dev/null; then
    skip_note "no mount namespace here (not root?): the udev rule is not run"
    return 0
  fi
  local cases=(
    "graphics fb0 add MAJOR=29\nMINOR=0\nDEVNAME=fb0\n wants"
    "graphics fb1 add MAJOR=29\nMINOR=1\nDEVNAME=fb1\n wants"
    "graphics fb0 change MAJOR=29\nMINOR=0\nDEVNAME=fb0\n wants"
    "drm card0 add MAJOR=226\nMINOR=0\nDEVNAME=dri/card0\nDEVTYPE=drm_minor\n wants"
    "drm card0-HDMI-A-1 add DEVTYPE=drm_connector\n none"
    "drm renderD128 add MAJOR=226\nMINOR=128\nDEVNAME=dri/renderD128\nDEVTYPE=drm_minor\n none"
    "graphics fbcon add \n none"
  )
  local entry subsystem name action uevent expected properties wants tags
  for entry in "${cases[@]}"; do
    read -r subsystem name action uevent expected <<<"$entry"
    properties=$(unshare --mount --propagation private \
      bash -c "$(declare -f udev_probe); udev_probe \"\$@\"" probe "$rule" "$subsystem" "$name" "$action" "$uevent") ||
      fail "udevadm test failed for $subsystem $name ($action)"
    grep -q "^SUBSYSTEM=$subsystem$" <<<"$properties" ||
      fail "udevadm test did not see the synthetic $subsystem device $name: $properties"
    wants=$(sed -n 's/^SYSTEMD_WANTS=//p' <<<"$properties")
    tags=$(sed -n 's/^CURRENT_TAGS=//p' <<<"$properties")
    if [ "$expected" = wants ]; then
      if [ "$wants" != "$splash_unit" ] || [[ $tags != *:systemd:* ]]; then
        fail "$subsystem $name ($action): SYSTEMD_WANTS \"$wants\", tags \"$tags\"; expected $splash_unit, tagged systemd"
      fi
    elif [ -n "$wants" ] || [[ $tags == *:systemd:* ]]; then
      fail "$subsystem $name ($action): the rule matched (SYSTEMD_WANTS \"$wants\", tags \"$tags\")"
    fi
  done
}

# The unit's command line, as systemd runs it after a display appeared: a
# clean environment plus the optional environment file (here naming a png:
# display as display 0), with the picture at the configured path.
check_splash_run() {
  local unit=$1 root=$2 tool_prefix=$3 expected_frame=$4
  local tool=$tool_prefix/bin/vantrel_showimage
  local exec_start env_file
  exec_start=$(unit_values "$unit" ExecStart)
  [ "$exec_start" = "$tool $splash_picture" ] ||
    fail "ExecStart is \"$exec_start\", not \"$tool $splash_picture\""
  [ "$(unit_values "$unit" ConditionPathExists)" = "$splash_picture" ] ||
    fail "the unit does not skip when $splash_picture is missing"
  env_file=$(unit_values "$unit" EnvironmentFile)
  [ "$env_file" = -/etc/default/vantrel-splash ] ||
    fail "EnvironmentFile is \"$env_file\", not the optional /etc/default/vantrel-splash"

  local sim=$work/splash-run
  rm -rf "$sim"
  mkdir -p "$sim/etc/vantrel" "$sim/etc/default"
  cp "$sample" "$sim$splash_picture"
  echo "VANTREL_DISPLAYS=png:$sim/display0.png" >"$sim/etc/default/vantrel-splash"
  local environment out pre
  mapfile -t environment < <(grep -v '^#' "$sim${env_file#-}")
  # The helper's wait for the displays and check that a run is needed, its
  # hold on the console and its record of the shown picture. A failure of
  # the last two would be ignored, so a command that cannot run would go
  # unseen: they are run (display 0 is a png: file here, so they hold and
  # record nothing); the wait is the helper's own checks' business.
  local helper=$tool_prefix/libexec/vantrel_showimage/vantrel_splash
  [ "$(unit_values "$unit" ExecCondition)" = "$helper needed 5" ] ||
    fail "ExecCondition is \"$(unit_values "$unit" ExecCondition)\""
  pre=$(unit_values "$unit" ExecStartPre)
  [ "$pre" = "-$helper hold" ] || fail "ExecStartPre is \"$pre\""
  [ "$(unit_values "$unit" ExecStartPost)" = "-$helper shown" ] ||
    fail "ExecStartPost is \"$(unit_values "$unit" ExecStartPost)\""
  local run_tool=$tool run_helper=$helper
  [ "$tool_prefix" != /usr ] || { run_tool=$root$tool; run_helper=$root$helper; }
  out=$(env -i PATH=/usr/bin:/bin "${environment[@]}" "$run_helper" hold 2>&1
    echo "status $?")
  [ "$out" = $'display 0 is no framebuffer: no console on it\nstatus 1' ] ||
    fail "the service's hold on the console printed: $out"
  out=$(env -i PATH=/usr/bin:/bin "${environment[@]}" "$run_helper" shown 2>&1
    echo "status $?")
  [ "$out" = $'display 0 is no device: nothing to record\nstatus 1' ] ||
    fail "the service's record of the shown picture printed: $out"
  out=$(env -i PATH=/usr/bin:/bin "${environment[@]}" "$run_tool" "$sim$splash_picture" 2>&1
    echo "status $?")
  [ "$out" = "Showing file: $sim$splash_picture"$'\n'"status 0" ] || fail "the service's command printed: $out"
  cmp -s "$sim/display0.png" "$expected_frame" ||
    fail "the service's command did not show the picture the tool shows"
}

# The console unit runs the helper's end of boot, with the settings file,
# where boot splashes give the console back: after systemd-user-sessions and
# rc-local, and before getty-pre.target (which it pulls in), which every
# getty on a virtual terminal or a serial line waits for on this system
# (their units say so); and before the rescue and emergency shells.
check_console_unit_order() {
  local unit=$1 before after wanted getty
  before=" $(unit_values "$unit" Before | tr '\n' ' ') "
  after=" $(unit_values "$unit" After | tr '\n' ' ') "
  for wanted in getty-pre.target rescue.service emergency.service; do
    [[ $before == *" $wanted "* ]] || fail "$splash_console_unit is not ordered before $wanted:$before"
  done
  for wanted in systemd-user-sessions.service rc-local.service; do
    [[ $after == *" $wanted "* ]] || fail "$splash_console_unit is not ordered after $wanted:$after"
    [[ $before != *" $wanted "* ]] || fail "$splash_console_unit is ordered before $wanted"
  done
  [[ " $(unit_values "$unit" Wants) " == *" getty-pre.target "* ]] ||
    fail "$splash_console_unit does not pull in getty-pre.target, a passive unit"
  for getty in getty@.service serial-getty@.service; do
    [ -f "/usr/lib/systemd/system/$getty" ] || continue
    grep -q '^After=.*getty-pre\.target' "/usr/lib/systemd/system/$getty" ||
      fail "$getty does not wait for getty-pre.target here: the console unit may come after it"
  done
  local shell drop_in
  for shell in rescue emergency; do
    drop_in=${unit%/*}/$shell.service.d/vantrel-splash-console.conf
    [ "$(unit_values "$drop_in" Wants) $(unit_values "$drop_in" After)" = "$splash_console_unit $splash_console_unit" ] ||
      fail "$shell.service does not want and wait for $splash_console_unit"
  done
  [ "$(unit_values "$unit" EnvironmentFile)" = -/etc/default/vantrel-splash ] ||
    fail "$splash_console_unit does not read the optional settings file"
  [[ $(unit_values "$unit" ExecStart) == */libexec/vantrel_showimage/vantrel_splash\ end ]] ||
    fail "$splash_console_unit runs \"$(unit_values "$unit" ExecStart)\""
}

# The unit that leaves the held tty1 to its getty is pulled in by tty1's
# getty alone (no [Install]: a boot without that getty gets the console back
# from the console unit), as late as the console unit and before it and the
# getty, reading the same settings.
check_getty_unit_order() {
  local unit=$1 drop_in before after wanted
  drop_in=${unit%/*}/getty@tty1.service.d/vantrel-splash-console.conf
  before=" $(unit_values "$unit" Before | tr '\n' ' ') "
  after=" $(unit_values "$unit" After | tr '\n' ' ') "
  [ "$(unit_values "$drop_in" Wants) $(unit_values "$drop_in" After)" = "$splash_getty_unit $splash_getty_unit" ] ||
    fail "getty@tty1.service does not want and wait for $splash_getty_unit"
  ! grep -q '^\[Install\]' "$unit" || fail "$splash_getty_unit can be enabled: it would run in boots without tty1's getty"
  for wanted in "$splash_console_unit" getty@tty1.service; do
    [[ $before == *" $wanted "* ]] || fail "$splash_getty_unit is not ordered before $wanted:$before"
  done
  for wanted in systemd-user-sessions.service rc-local.service; do
    [[ $after == *" $wanted "* ]] || fail "$splash_getty_unit is not ordered after $wanted:$after"
  done
  [ "$(unit_values "$unit" EnvironmentFile)" = -/etc/default/vantrel-splash ] ||
    fail "$splash_getty_unit does not read the optional settings file"
  [[ $(unit_values "$unit" ExecStart) == */libexec/vantrel_showimage/vantrel_splash\ to-getty ]] ||
    fail "$splash_getty_unit runs \"$(unit_values "$unit" ExecStart)\""
}

# Runs in a mount namespace of its own with an empty /sys and /run (no
# display, no udev, nothing held), with DISPLAYS "fb" a framebuffer fb0 in
# /sys, with "node" also its node /dev/fb0 (on an empty /dev): the helper
# with each step's ENV|ARGS, or for a step "appears USEC" udev's record of
# fb0 initialised at USEC (a new appearance), for "held TEXT" the record
# of the held console written as TEXT; then the names of the files in
# /run/vantrel-splash. Prints what it said and its status.
helper_probe() {
  local helper=$1 displays=$2
  shift 2
  mount -t tmpfs tmpfs /sys
  mount -t tmpfs tmpfs /run
  local device=/sys/devices/virtual/graphics/fb0
  case "$displays" in
  fb | node)
    mkdir -p "$device" /sys/class/graphics /sys/dev/char
    printf 'MAJOR=29\nMINOR=0\nDEVNAME=fb0\n' >"$device/uevent"
    ln -s ../../../../class/graphics "$device/subsystem"
    ln -s ../../devices/virtual/graphics/fb0 /sys/class/graphics/fb0
    ln -s ../../devices/virtual/graphics/fb0 /sys/dev/char/29:0
    ;;
  esac
  if [ "$displays" = node ]; then
    mount -t tmpfs tmpfs /dev
    mknod /dev/fb0 c 29 0
  fi
  local step
  for step in "$@"; do
    if [[ $step == "appears "* ]]; then
      mkdir -p /run/udev/data
      printf 'I:%s\n' "${step#appears }" >/run/udev/data/c29:0
      continue
    fi
    if [[ $step == "held "* ]]; then
      mkdir -p /run/vantrel-splash
      printf '%b' "${step#held }" >/run/vantrel-splash/console
      continue
    fi
    # Word splitting is meant: a step is the helper's arguments. The
    # devices are on a tmpfs, which udev's library refuses as sysfs unless
    # told not to check.
    # shellcheck disable=SC2086
    env -i SYSTEMD_DEVICE_VERIFY_SYSFS=0 VANTREL_DISPLAYS=png:/run/shown.png ${step%%|*} \
      "$helper" ${step#*|} 2>&1
    echo "status $?"
  done
  ls /run/vantrel-splash 2>/dev/null || true
}

# The helper: its arguments, read as the units and the initramfs script
# give them, and what each command does where nothing is held and no
# display is there (the virtual terminals themselves are the guest boot's).
check_splash_helper() {
  local helper=$1 entry args expected out
  local usage=2 nothing=1
  local cases=(
    "|$usage" "wait|$usage" "wait 0|$usage" "wait -1|$usage" "wait 61|$usage"
    "wait 1x|$usage" "wait nan|$usage" "hold now|$usage" "unknown|$usage" "wait 1 2|$usage"
  )
  for entry in "${cases[@]}"; do
    args=${entry%|*}
    expected=${entry##*|}
    # shellcheck disable=SC2086
    local status=0
    out=$("$helper" $args 2>&1) || status=$?
    [ "$status" = "$expected" ] || fail "vantrel_splash $args: status $status, not $expected ($out)"
    [ -n "$out" ] || fail "vantrel_splash $args says nothing"
  done
  if ! unshare --mount true 2>/dev/null; then
    skip_note "no mount namespace here (not root?): the helper's commands are not run"
    return 0
  fi
  probe() {
    unshare --mount --propagation private \
      bash -c "$(declare -f helper_probe); helper_probe \"\$@\"" probe "$helper" "$@"
  }
  out=$(probe none "|wait 0.2")
  [ "$out" = $'no framebuffer and no DRM card appeared within 0.2 s\nstatus 1' ] ||
    fail "the helper's wait with no display: $out"
  # A framebuffer with no udev running: nobody will initialise it, ready now.
  out=$(probe fb "|wait 5")
  [ "$out" = "status 0" ] || fail "the helper's wait with a framebuffer and no udev: $out"
  out=$(probe none "|release" "|end" "|hold")
  [ "$out" = "no console was held
status 1
no console was held
status 1
boot has ended: the console is left as it is
status 1
boot-ended" ] || fail "the helper's release, end of boot, hold after it: $out"
  out=$(probe none "VANTREL_SPLASH_CONSOLE=sometimes|end")
  [[ $out == "VANTREL_SPLASH_CONSOLE=sometimes is neither after-boot nor never: the console is given back"* ]] ||
    fail "the helper's end of boot with an unknown setting: $out"
  out=$(probe none "VANTREL_SPLASH_CONSOLE=never|end")
  [ "$out" = $'no console was held\nstatus 1\nboot-ended' ] ||
    fail "the helper's end of boot with never: $out"
  # tty1's getty gets a plain hold on tty1 only; what it got, the end of
  # boot does not give back (no terminal is touched, there is none here).
  local record env said expected steps
  for entry in "|tty=1\\n|tty1 stays in graphics mode until its getty takes it|0|" \
    "|tty=2\\n|tty2 is held, not for its getty: the end of boot gives it back|1|console" \
    "|tty=1\\nunbound=0\\n|tty1 is held, not for its getty: the end of boot gives it back|1|console" \
    "VANTREL_SPLASH_CONSOLE=never|tty=1\\n|VANTREL_SPLASH_CONSOLE=never: the console stays off the panel|1|console" \
    "||no console was held|1|"; do
    IFS='|' read -r env record said status expected <<<"$entry"
    steps=("$env|to-getty")
    [ -z "$record" ] || steps=("held $record" "${steps[@]}")
    out=$(probe none "${steps[@]}")
    [ "$out" = "$said
status $status${expected:+
$expected}" ] || fail "the helper's to-getty (${env:-default}, record \"$record\"): $out"
  done
  out=$(probe none "held tty=1\\n" "|to-getty" "|end")
  [ "$out" = $'tty1 stays in graphics mode until its getty takes it\nstatus 0\nno console was held\nstatus 1\nboot-ended' ] ||
    fail "the end of boot after to-getty: $out"
  # A run is needed until display 0 shows the picture, then not until the
  # display appears anew (udev's replay keeps its initialisation time).
  local fb=VANTREL_DISPLAYS=fb:/dev/fb0 shows=/sys/devices/virtual/graphics/fb0
  out=$(probe node "$fb|needed 0.2" "appears 100" "$fb|needed 0.2" "$fb|shown" "$fb|needed 0.2" \
    "appears 200" "$fb|needed 0.2" "|needed 0.2")
  [ "$out" = "status 0
status 0
display 0 ($shows) shows the picture
status 0
display 0 ($shows) shows the picture since it appeared: nothing to draw
status 1
status 0
status 0
shown" ] || fail "the helper's record of the shown picture over the display's appearances: $out"
}

check_splash() {
  local root=$1 prefix=$2 tool_prefix=$3 expected_frame=$4
  local unit=$root$prefix/lib/systemd/system/$splash_unit
  local rule=$root$prefix/lib/udev/rules.d/70-vantrel-splash.rules
  local console_unit=$root$prefix/lib/systemd/system/$splash_console_unit
  local getty_unit=$root$prefix/lib/systemd/system/$splash_getty_unit
  if command -v systemd-analyze >/dev/null; then
    check_unit_verifies "$unit" "$root" "$prefix" "$tool_prefix"
    check_unit_verifies "$console_unit" "$root" "$prefix" "$tool_prefix"
    check_unit_conditions "$unit"
    check_unit_verifies "$getty_unit" "$root" "$prefix" "$tool_prefix"
    check_console_unit_order "$console_unit"
    check_getty_unit_order "$getty_unit"
  else
    skip_note "no systemd-analyze: the unit is not verified"
  fi
  if command -v udevadm >/dev/null; then
    check_udev_rule "$rule"
  else
    skip_note "no udevadm: the udev rule is not checked"
  fi
  check_splash_run "$unit" "$root" "$tool_prefix" "$expected_frame"
  local helper=$tool_prefix/libexec/vantrel_showimage/vantrel_splash
  [ "$tool_prefix" != /usr ] || helper=$root$helper
  check_splash_helper "$helper"
}
