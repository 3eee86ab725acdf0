#!/bin/bash
# One boot test: boots its image (images.sh) with the real systemd and checks
# what qemu's screen showed, and when, against the serial console's lines.
# Usage: run.sh BUILD_DIR SCENARIO
#   from-boot  the display there from boot, the stock getty on tty1, an image
#              with initramfs-tools' defaults and no driver named: the
#              picture before the root file system is mounted, kept until
#              right before the getty, then the console back
#   never      MODULES=dep, the driver named, VANTREL_SPLASH_CONSOLE=never:
#              the picture before the root mount, still there 10 s after
#              the getty took tty1
#   late       MODULES=list, no driver named: the hook's warning, no driver
#              in the initramfs; the driver loaded after boot, on a panel
#              without the text console: the picture from the unit once,
#              after the load, and it stays
#   none       no picture: nothing drawn, the initramfs as without the package
# Exit: 0 all checks passed, 1 one failed, 77 qemu or python3 is missing.
set -uo pipefail

build=$(cd "$1" && pwd -P)
scenario=$2
here=$(cd "$(dirname "$0")" && pwd -P)
images=$build/tests/boot/images
work=$build/tests/boot/run/$scenario
failures=0

for program in qemu-system-x86_64 python3; do
  command -v "$program" >/dev/null || { echo "$program is missing" >&2; exit 77; }
done
# shellcheck source=checks.sh
source "$here/checks.sh"

case $scenario in
  from-boot) variant=picture linger=5 words=() ;;
  never) variant=never linger=12 words=() ;;
  # The list image has no driver in its initramfs; blacklisted, udev does not
  # load it from the root file system either. No text console on the late
  # panel (fbcon=map:1, a framebuffer that never exists): after boot nothing
  # holds the console, and its redraw of tty1 on the new display would
  # overwrite the picture within a screendump or two.
  late) variant=list linger=3 words=(modprobe.blacklist=bochs boottest.late=bochs fbcon=map:1) ;;
  none) variant=none linger=3 words=() ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac
bash "$here/boot.sh" "$images" "$variant" "$work" "$linger" "${words[@]}"
status=$?
if [ $status != 0 ] || [ -z "$(serial_time 'boot-test: poweroff')" ]; then
  fail boot "the guest did not boot to its end (status $status); its console:"
  tail -n 30 "$work/console.log" | cut -d' ' -f2-
else
  check_"${scenario//-/_}"
fi
echo "$scenario: $failures failed (records in $work)"
[ "$failures" = 0 ]
