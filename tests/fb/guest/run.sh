#!/bin/bash
# Boots Debian's kernel under qemu (software emulation, one vCPU) with one
# emulated panel set-up, runs that boot's guest scenarios chrooted into this
# host's root (so the freshly built tool and library run unchanged), then
# checks what the guest recorded. qemu's exit status says nothing about the
# guest, so only the records count.
# Usage: run.sh BUILD_DIR BOOT [stable|backports]
#        run.sh BUILD_DIR arm64|armhf ARM_BUILD_DIR
#   BOOT: cirrus, cirrus-nocon, vfb (framebuffers); drm-cirrus, drm-bochs,
#   drm-virtio, drm-portrait (DRM cards with the framebuffer emulation off;
#   the last a virtio-gpu mounted turned, 272x480). The kernel is Debian
#   12's own (stable, the default) or its backports archive's.
#   arm64, armhf: the ARM build of ARM_BUILD_DIR (cross-built) on Debian
#   12's own kernel of that architecture, on qemu's virt board with a
#   virtio-gpu card; its frames and files are compared with those the
#   x86-64 build of BUILD_DIR makes of the same pictures.
# Exit: 0 all checks passed, 1 a check failed, 77 qemu or the kernel cannot
# be had.
set -uo pipefail

build=$(cd "$1" && pwd -P)
boot=$2
kernel=${3:-stable}
here=$(cd "$(dirname "$0")" && pwd -P)
# BUILD_DIR holds the records and runs the helpers on the host; the guest
# runs guest_build's programs: the same tree, or an ARM one.
guest_build=$build
case $boot in
  arm64 | armhf)
    guest_build=$(cd "$kernel" && pwd -P) || exit 2
    kernel=$boot
    scenarios=arm
    boot_seconds=2940
    ;;
esac
cache=$build/tests/fb/guest-cache
work=$build/tests/fb/guest-run/$boot
if [ "$kernel" != stable ]; then
  cache=$cache-$kernel
  [ "$kernel" = "$boot" ] || work=$work-$kernel
fi
results=$work/results
helper=$build/tests/fb/fb_guest_tool
failures=0

# The emulator, its board and the kernel's serial console per architecture.
case $kernel in
  arm64) qemu_system=(qemu-system-aarch64 -M virt -cpu cortex-a57 -m 1024) console=ttyAMA0 ;;
  armhf) qemu_system=(qemu-system-arm -M virt -cpu cortex-a15 -m 1024) console=ttyAMA0 ;;
  *) qemu_system=(qemu-system-x86_64 -m 512) console=ttyS0 ;;
esac
command -v "${qemu_system[0]}" >/dev/null || { echo "${qemu_system[0]} is missing" >&2; exit 77; }
bash "$here/prepare.sh" "$cache" "$kernel" reuse || exit $?

rm -rf "$work"
mkdir -p "$results"
"$helper" picture "$work/picture.ppm"
"$helper" frame "$work/frame.bin"
"$helper" frame "$work/other-frame.bin" inverted
# The vfb boot's memory: room for its largest mode, 640x480 at 16 bits.
"$helper" pattern "$work/pattern.bin" 614400
{
  printf 'RESULTS=%q\nSCRIPT=%q\n' "$results" "$here/boot-${scenarios:-$boot}.sh"
  printf 'BUILD=%q\nCACHE=%q\nHELPER=%q\n' "$guest_build" "$cache" \
    "$guest_build/tests/fb/fb_guest_tool"
  printf 'TOOL=%q\nDRIVE=%q\n' "$guest_build/showimage/vantrel_showimage" \
    "$guest_build/tests/fb/fb_drive"
  printf 'PICTURE=%q\nFRAME=%q\nPATTERN=%q\n' "$work/picture.ppm" "$work/frame.bin" \
    "$work/pattern.bin"
  printf 'DRM_HELPER=%q\nDISPLAYS=%q\nOTHER_FRAME=%q\nKERNEL=%q\n' \
    "$guest_build/tests/fb/drm_guest_tool" "$guest_build/displays/vantrel_displays" \
    "$work/other-frame.bin" "$kernel"
} >"$results/guest.conf"
case $boot in arm64 | armhf) source "$here/arm.sh" ;; esac

pass() { echo "PASS $boot/$1"; }
fail() {
  echo "FAIL $boot/$1: $2"
  failures=$((failures + 1))
}

# Checks of one recorded scenario NAME.
picture=$work/picture.ppm
record() { cat "$results/$1" 2>/dev/null; }
expect_status() {
  local got
  got=$(record "$1.status")
  [ "$got" = "$2" ] || fail "$1" "exit status ${got:-missing}, want $2; stderr: $(record "$1.err")"
}
# The tool's whole standard output: its first line, then MESSAGE if given.
expect_output() {
  printf 'Showing file: %s\n%s' "$picture" "$2" >"$work/$1.want-out"
  cmp -s "$work/$1.want-out" "$results/$1.out" ||
    fail "$1" "standard output '$(od -An -c "$results/$1.out" | tr -s ' \n' ' ')', want '$(od -An -c "$work/$1.want-out" | tr -s ' \n' ' ')'"
}
expect_stderr() {
  grep -qF -- "$2" "$results/$1.err" || fail "$1" "stderr lacks '$2': $(record "$1.err")"
}
expect_placed() {
  local why
  why=$("$helper" check-placed "$results/$1-before.fb" "$results/$1-after.fb" "${@:2}" 2>&1) ||
    fail "$1" "device memory: $why"
}
expect_untouched() {
  cmp -s "$results/$1-before.fb" "$results/$1-after.fb" || fail "$1" "device memory changed"
}
expect_mode() {
  grep -qF -- "$2" "$results/$1-before.mode" ||
    fail "$1" "set-up mode $(record "$1-before.mode"), want '$2'"
  cmp -s "$results/$1-before.mode" "$results/$1-after.mode" ||
    fail "$1" "mode changed from $(record "$1-before.mode") to $(record "$1-after.mode")"
}
# A scenario passes when none of its expectations failed.
scenario() {
  local name=$1 before=$failures
  shift
  "$@"
  [ "$failures" = "$before" ] && pass "$name"
}

source "$here/boot-${scenarios:-$boot}.checks"

case $boot in
  cirrus | drm-cirrus) machine=(-vga cirrus) command_line="video=480x272M-16" ;;
  # No console is ever bound to the framebuffer: it maps them all to fb1.
  cirrus-nocon) machine=(-vga cirrus) command_line="video=480x272M-16 fbcon=map:1" ;;
  vfb) machine=(-vga none) command_line="" ;;
  drm-bochs) machine=(-vga none -device bochs-display,xres=480,yres=272) command_line="" ;;
  drm-virtio) machine=(-vga none -device virtio-gpu-pci,xres=480,yres=272) command_line="" ;;
  drm-portrait) machine=(-vga none -device virtio-gpu-pci,xres=272,yres=480) command_line="" ;;
  # audit=1: the kernel logs each process its seccomp filter ends.
  arm64 | armhf) machine=(-device virtio-gpu-pci,xres=480,yres=272) command_line="audit=1" ;;
  *) echo "unknown boot $boot" >&2; exit 2 ;;
esac

qemu=""
monitor_reader=""
stop_children() {
  [ -n "$qemu" ] && kill "$qemu" 2>/dev/null
  [ -n "$monitor_reader" ] && kill "$monitor_reader" 2>/dev/null
  return 0
}
trap stop_children EXIT

# qemu's monitor on a pair of pipes, for screendumps the guest asks for.
mkfifo "$work/monitor.in" "$work/monitor.out"
cat 0<>"$work/monitor.out" >"$work/monitor.log" &
monitor_reader=$!
exec {monitor}<>"$work/monitor.in"

# A hang guard: an x86-64 boot and its scenarios took under a minute on two
# busy cores, an ARM one (boot_seconds) some minutes. It ends the guest a
# minute before ctest's TIMEOUT would end this script, so that a hung
# guest's console is still shown.
timeout "${boot_seconds:-840}" "${qemu_system[@]}" -nographic -no-reboot -accel tcg -smp 1 \
  -kernel "$cache/vmlinuz" -initrd "$cache/initramfs.gz" \
  -append "console=$console panic=-1 loglevel=4 $command_line" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$results,mount_tag=results,security_model=none,multidevs=remap" \
  -serial "file:$work/console.log" -monitor none \
  -chardev "pipe,id=monitor,path=$work/monitor" -mon chardev=monitor,mode=readline \
  "${machine[@]}" </dev/null >"$work/qemu.log" 2>&1 &
qemu=$!

prompts() { grep -o '(qemu)' "$work/monitor.log" | wc -l; }
while kill -0 "$qemu" 2>/dev/null; do
  for request in "$results"/request-*; do
    [ -e "$request" ] || continue
    name=${request##*/request-}
    before=$(prompts)
    echo "screendump $work/$name.ppm" >&"$monitor"
    for _ in $(seq 100); do
      [ "$(prompts)" -gt "$before" ] && break
      sleep 0.1
    done
    rm -f "$request"
    touch "$results/done-$name"
  done
  sleep 0.2
done
wait "$qemu"
qemu=""
exec {monitor}>&-

if [ "$(cat "$results/guest-status" 2>/dev/null)" != 0 ]; then
  fail guest "the guest did not finish its scenarios; its console:"
  tail -n 30 "$work/console.log"
  cat "$results/guest.log" 2>/dev/null
else
  pass guest
  check_boot
  # Figures the boot measured, if any: printed, never checked.
  cat "$results/probe-answer.txt" 2>/dev/null
fi
echo "$boot: $failures failed (records in $work)"
[ "$failures" = 0 ]
