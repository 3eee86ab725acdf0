#!/usr/bin/env bash
# vantrel_displays.exe on Windows, under the build's emulator: no device
# survey, then what each entry of VANTREL_DISPLAYS resolves to, and exit 0
# only when the setting offers a display. Lines end CR LF (text mode), byte
# for byte.
#   displays_windows_check.sh EMULATOR PROGRAM
set -uo pipefail
emulator=$1
program=$2
failed=0

check() {
  local setting=$1 expected=$2 expected_status=$3 output status
  if [ -z "$setting" ]; then
    output=$(env -u VANTREL_DISPLAYS "$emulator" "$program" | od -An -c)
  else
    output=$(VANTREL_DISPLAYS="$setting" "$emulator" "$program" | od -An -c)
  fi
  status=${PIPESTATUS[0]}
  if [ "$output" != "$(printf '%s' "$expected" | od -An -c)" ] || [ "$status" != "$expected_status" ]; then
    printf 'VANTREL_DISPLAYS "%s": status %s, output:\n%s\nexpected status %s, output:\n%s\n' \
      "$setting" "$status" "$output" "$expected_status" "$(printf '%s' "$expected" | od -An -c)"
    failed=1
  fi
}

none=$'no framebuffer device and no DRM card\r\n'
check "" "${none}VANTREL_DISPLAYS is unset: the default scan's displays above are offered"$'\r\n' 1
check 'png:C:\panel\out.png,rotate=270;fb:/dev/fb0' \
  "${none}VANTREL_DISPLAYS offers 2 display(s) in place of the scan's"$'\r\n'\
'display 0 = png:C:\panel\out.png,rotate=270: png file, each frame replaces it'$'\r\n'\
'display 1 = fb:/dev/fb0: would not open: fb: displays are Linux displays, none on Windows'$'\r\n' 0
exit "$failed"
