# shellcheck shell=bash disable=SC2154 # work, images and scenario are run.sh's
# The boot tests' checks (sourced by run.sh, which sets work, images and
# failures). Times are seconds since qemu's start, on the host's clock:
# screens.log's, console.log's, and the guest journal's mapped onto it.

readonly root_mount_line='EXT4-fs (vda): mounted filesystem'
readonly console_return_unit=vantrel-splash-console.service
# How close the journal's times land on the host's clock (they are mapped
# through one serial line, whose arrival lags its printing), and the serial
# marks' to the screendumps (taken every 50 ms).
readonly mapping_slack=0.2

pass() { echo "PASS $scenario/$1${2:+: $2}"; }
fail() {
  echo "FAIL $scenario/$1: $2"
  failures=$((failures + 1))
}
# A check passes when none of its expectations failed.
check() {
  local name=$1 before=$failures
  shift
  "$@"
  [ "$failures" = "$before" ] && pass "$name" "${figures:-}"
  figures=""
}

# The time of the first serial line holding TEXT.
serial_time() {
  awk -v text="$1" 'index(substr($0, index($0, " ") + 1), text) { print $1; exit }' \
    "$work/console.log"
}
# The journal's line holding TEXT (boot-test-end copies the boot's lines of
# the package's units to the serial port), its monotonic time moved onto the
# host's clock through the kernel's root-mount line, which both clocks date.
journal_time() {
  awk -v text="$1" -v mount="$root_mount_line" '
    function guest_time(line) { sub(/^[^[]*\[ */, "", line); sub(/\].*/, "", line); return line + 0 }
    !offset && index($0, mount) { offset = $1 - guest_time($0) }
    offset && / boot-test: journal / && index($0, text) { printf "%.3f\n", guest_time($0) + offset; exit }
  ' "$work/console.log"
}
# The first screen of CLASS later than AFTER (default: from the start).
screen_first() {
  awk -v class="$1" -v after="${2:--1}" '$1 > after && $2 == class { print $1; exit }' \
    "$work/screens.log"
}
# "TIME CLASS" of the first change of the screen later than AFTER.
screen_next() { awk -v after="$1" '$1 > after { print $1, $2; exit }' "$work/screens.log"; }
# The class of the screen at time AT.
screen_at() { awk -v at="$1" '$1 <= at { class = $2 } END { print class }' "$work/screens.log"; }
# The classes the screen took between FROM and TO, each once.
classes_between() {
  awk -v from="$1" -v to="$2" '$1 >= from && $1 <= to { print $2 }' "$work/screens.log" | sort -u |
    tr '\n' ' '
}
# " (CLASS at TIME, ...)" for the screens of CLASS later than AFTER.
screens_of() {
  awk -v class="$1" -v after="$2" '$1 > after && $2 == class { at = at sep $1; sep = ", " }
    END { if (at != "") print " (" class " at " at ")" }' "$work/screens.log"
}
before() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a - b }'; }

# The picture is on the screen before the initramfs mounts the root file
# system: the initramfs has the display's driver.
picture_before_root() {
  local mounted
  mounted=$(serial_time "$root_mount_line")
  picture_at=$(screen_first picture)
  if [ -z "$picture_at" ]; then
    fail early "the picture never showed (screens: $(classes_between 0 999999))"
  elif [ -z "$mounted" ] || ! before "$picture_at" "$mounted"; then
    fail early "the picture came at $picture_at s, the root file system was mounted at ${mounted:-?} s"
  else
    figures="picture at $picture_at s, $(minus "$mounted" "$picture_at") s before the root mount"
  fi
}

# From its first frame until tty1's getty starts (its start resets the
# terminal, which gives the console back), the screen keeps the picture,
# though the end of boot came once logins were allowed (systemd-user-sessions
# had finished); the console is back by the time the getty holds tty1, and
# nothing but the console follows (no picture drawn again over it, for the
# getty to overwrite).
picture_until_end() {
  local ends sessions started getty left class off
  ends=$(journal_time "Starting $console_return_unit")
  sessions=$(journal_time "Finished systemd-user-sessions.service")
  started=$(journal_time "Started getty@tty1.service")
  off=$(serial_time 'boot-test: poweroff')
  getty=$(serial_time 'boot-test: getty tty1')
  read -r left class < <(screen_next "$picture_at")
  if [ -z "$ends" ] || [ -z "$started" ] || [ -z "$getty" ]; then
    fail kept "no start of $console_return_unit (${ends:-none}), of getty@tty1.service (${started:-none}) or no getty on tty1 (${getty:-none})"
  elif [ -z "$sessions" ] || before "$ends" "$sessions"; then
    fail kept "$console_return_unit started at $ends s, before systemd-user-sessions finished (${sessions:-never})"
  elif [ -z "$left" ] || before "$left" "$(minus "$started" "$mapping_slack")"; then
    fail kept "the picture left the screen at ${left:-never} s, tty1's getty started at $started s (end of boot at $ends s)"
  elif [ "$class" != console ] || before "$getty" "$(minus "$left" "$mapping_slack")"; then
    fail kept "after the picture ($left s) came $class; the getty held tty1 at $getty s"
  elif [ "$(classes_between "$left" "$off")" != "console " ]; then
    fail kept "once the console was back ($left s), until the poweroff at $off s came: $(classes_between "$left" "$off")$(screens_of picture "$left")"
  else
    figures="kept $(minus "$left" "$picture_at") s, until $left s (logins allowed at $sessions s, end of boot at $ends s, getty@tty1 started at $started s, getty on tty1 $(minus "$getty" "$left") s after the console's return)"
  fi
}

# With the console never given back, the picture is the only screen from its
# first frame until the guest powers off, 10 s or more after the getty.
picture_stays() {
  local getty off
  getty=$(serial_time 'boot-test: getty tty1')
  off=$(serial_time 'boot-test: poweroff')
  if [ -z "$getty" ] || before "$(minus "$off" 10)" "$getty"; then
    fail stays "the getty held tty1 at ${getty:-never} s, the guest powered off at $off s"
  elif [ "$(classes_between "$picture_at" "$off")" != "picture " ]; then
    fail stays "from $picture_at s to the poweroff at $off s the screen showed: $(classes_between "$picture_at" "$off")"
  else
    figures="the picture from $picture_at s to the poweroff at $off s, $(minus "$off" "$getty") s after the getty"
  fi
}

# A driver loaded after boot: nothing of the picture before, one run of the
# tool for the card and its framebuffer emulation together, the picture after
# the load, and (no console on that panel) nothing after it. How soon after
# the load it comes is a figure of the boot benchmark, not a verdict here.
picture_after_late_load() {
  local loading shown
  loading=$(serial_time 'boot-test: loading bochs')
  shown=$(screen_first picture)
  if [ -z "$loading" ]; then
    fail late "the guest did not load the driver"
  elif [ -z "$shown" ] || before "$shown" "$loading"; then
    fail late "the picture at ${shown:-never} s, the driver loaded at $loading s"
  elif [ "$(grep -c 'boot-test: journal .*vantrel_showimage.*Showing file' "$work/console.log")" != 1 ]; then
    fail late "the card and its framebuffer did not give one run of the tool:
$(grep 'boot-test: journal .*vantrel' "$work/console.log")"
  elif [ "$(classes_between "$shown" "$(serial_time 'boot-test: poweroff')")" != "picture " ]; then
    fail late "after the picture came: $(classes_between "$shown" "$(serial_time 'boot-test: poweroff')")"
  else
    figures="the picture $(minus "$shown" "$loading") s after the load, until the poweroff"
  fi
}

# The initramfs of the list image holds no display driver (the display
# really came late), and update-initramfs said so in one warning.
no_driver_in_initramfs() {
  if grep -q '/bochs\.ko' "$images/list.list"; then
    fail no-driver "the initramfs holds the driver: $(grep '/bochs\.ko' "$images/list.list")"
  fi
  [ "$(grep -c '^W: vantrel-splash: no display driver in the initramfs (MODULES=list)' "$images/list.initramfs.log")" = 1 ] ||
    fail no-driver "update-initramfs did not warn once of no display driver: $(cat "$images/list.initramfs.log")"
}

# Without the picture nothing but the console (and the firmware's blank
# screen) is ever on the screen, and the unit was skipped by its condition.
nothing_drawn() {
  local seen
  seen=$(classes_between 0 999999)
  [ "$seen" = "blank console " ] || [ "$seen" = "console " ] ||
    fail nothing-drawn "the screen showed: $seen"
  grep -qF "vantrel-splash.service - Boot picture on the first small display was skipped because of an unmet condition check (ConditionPathExists=/etc/vantrel/splash.png)" "$work/console.log" ||
    fail nothing-drawn "the journal does not show the unit skipped for want of the picture"
  if grep -q 'boot-test: journal .*Showing file' "$work/console.log"; then
    fail nothing-drawn "the tool ran: $(grep 'Showing file' "$work/console.log")"
  fi
}

# Without the picture the package adds nothing to the initramfs: the same
# files of the same sizes as the one made before it was installed.
initramfs_unchanged() {
  if ! cmp -s "$images/bare.list" "$images/none.list"; then
    fail initramfs "files differ from the initramfs without the package:
$(diff "$images/bare.list" "$images/none.list" | head -n 20)"
  else
    figures="$(wc -l <"$images/none.list") files, $(size_of none) bytes unpacked; compressed $(stat -c %s "$images/none.initrd") against $(stat -c %s "$images/bare.initrd")"
  fi
}
# The unpacked size of VARIANT's initramfs, from its listing.
size_of() { awk '{ total += $2 } END { print total }' "$images/$1.list"; }

# "NAME: UNPACKED, COMPRESSED" of the images' initramfs.
sizes() {
  local variant
  for variant in "$@"; do
    [ -e "$images/$variant.list" ] &&
      printf '%s: %s bytes unpacked, %s compressed; ' "$variant" "$(size_of "$variant")" "$(stat -c %s "$images/$variant.initrd")"
  done
  echo
}

check_from_boot() {
  check early picture_before_root
  [ -n "$picture_at" ] && check kept picture_until_end
  echo "SIZE initramfs of $(sizes picture never list none)"
}
check_never() {
  check early picture_before_root
  [ -n "$picture_at" ] && check stays picture_stays
}
check_late() {
  check no-driver no_driver_in_initramfs
  check late picture_after_late_load
}
check_none() {
  check nothing-drawn nothing_drawn
  check initramfs initramfs_unchanged
}
