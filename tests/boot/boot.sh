#!/bin/bash
# Boots one image made by images.sh under qemu (software emulation) with the
# boot tests' machine: a 480x272 bochs-display as the only screen, systemd as
# PID 1, the kernel's console on the panel's tty1 and on the serial port,
# which is /dev/console. screen_watch.py logs the screen and the serial lines
# on one clock, from qemu's start; the guest's boot-test-end unit powers it
# off LINGER seconds after boot finished.
# Usage: boot.sh IMAGES_DIR VARIANT WORK_DIR LINGER [COMMAND LINE WORDS...]
# Exit: screen_watch.py's (qemu's status, 124 at the timeout).
set -uo pipefail

images=$1
variant=$2
work=$3
linger=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd -P)
# A hang guard: a boot took 85 s on a busy machine.
readonly boot_timeout=900

rm -rf "$work"
mkdir -p "$work"
python3 "$here/screen_watch.py" "$work" "$images/picture.ppm" "$boot_timeout" -- \
  qemu-system-x86_64 -accel tcg -cpu max -smp 2 -m 1G -no-reboot -display none -nic none \
  -vga none -device bochs-display,xres=480,yres=272 \
  -kernel "$images/$variant.vmlinuz" -initrd "$images/$variant.initrd" \
  -append "root=/dev/vda ro console=tty0 console=ttyS0 panic=-1 boottest.linger=$linger $*" \
  -drive "file=$images/$variant.img,format=raw,if=virtio,snapshot=on"
