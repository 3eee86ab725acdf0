#!/usr/bin/env bash
# vantrel_displays on this machine: whatever devices it lists, what it makes
# of VANTREL_DISPLAYS (set, malformed) and its exit status for each, and its
# refusal of arguments. The device lines depend on the machine; the guest
# boots check those.
# Usage: displays_command_test.sh VANTREL_DISPLAYS_BINARY
set -uo pipefail
command=$1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# SETTING STATUS LINE...: the command's last lines and exit status.
expect() {
  local setting=$1 status=$2 want got code
  shift 2
  want=$(printf '%s\n' "$@")
  got=$(VANTREL_DISPLAYS=$setting "$command")
  code=$?
  [ "$code" = "$status" ] || fail "'$setting': exit status $code, want $status"
  [ "$(tail -n $# <<<"$got")" = "$want" ] || fail "'$setting' printed:
$got
want at the end:
$want"
}

expect "png:/tmp/a.png;raw:rel.raw,open=0" 0 \
  "VANTREL_DISPLAYS offers 2 display(s) in place of the scan's" \
  "display 0 = png:/tmp/a.png: png file, each frame replaces it" \
  "display 1 = raw:rel.raw: would not open: its open answers 0 (open= option)"
expect "drm:/nonexistent/card9,connector=VGA-1;fb:/nonexistent/fb9;drm:/nonexistent/card8,rotate=90" 0 \
  "VANTREL_DISPLAYS offers 3 display(s) in place of the scan's" \
  "display 0 = drm:/nonexistent/card9,connector=VGA-1: would not open: no such device" \
  "display 1 = fb:/nonexistent/fb9: would not open: no such device" \
  "display 2 = drm:/nonexistent/card8,rotate=90: would not open: no such device"
expect "" 1 "VANTREL_DISPLAYS offers 0 display(s) in place of the scan's"
expect "png:/a;fb:/dev/fb0,connector=VGA-1" 1 \
  "VANTREL_DISPLAYS cannot be read: entry \"fb:/dev/fb0,connector=VGA-1\": option \"connector\" is only for drm: displays"
# Control bytes of the setting never reach the terminal raw.
expect $'png:/tmp/a\e[31m.png' 0 \
  "VANTREL_DISPLAYS offers 1 display(s) in place of the scan's" \
  'display 0 = png:/tmp/a\x1b[31m.png: png file, each frame replaces it'

"$command" extra >/dev/null 2>&1
[ $? = 2 ] || fail "an argument is not refused with exit status 2"
[ "$failures" = 0 ]
