#!/bin/bash
# Makes, once per cache folder, the installed Debian 12 system the boot tests
# start from: debootstrap's minimal system with systemd as PID 1, udev, kmod,
# Debian's kernel and initramfs-tools, the libraries the package depends on,
# and Debian's plymouth with its stock themes for the comparison (the test
# images purge it again). A stamp of this script keeps it for later runs (the
# test's own units go in with each image, so changing them costs no new
# system); one caller at a time, so parallel tests do not race.
# Usage: base.sh CACHE_DIR
# Exit 77 when debootstrap is missing or Debian's archive cannot be reached.
set -euo pipefail

cache=$1
here=$(cd "$(dirname "$0")" && pwd)
readonly mirror=${VANTREL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# What the package's Depends name (dpkg-shlibdeps' list and the two the
# decoder loads at run time), so that dpkg -i needs no archive later.
readonly package_needs=libfreeimage3,libtiff6,libpng16-16,libdrm2,libseccomp2,libstdc++6
readonly system=systemd,systemd-sysv,udev,kmod,linux-image-amd64,initramfs-tools
readonly yardstick=plymouth,plymouth-themes

[ "$(id -u)" = 0 ] || { echo "base: debootstrap and the image need root" >&2; exit 77; }
for program in debootstrap mkfs.ext4 chroot flock; do
  command -v "$program" >/dev/null || { echo "base: $program is missing" >&2; exit 77; }
done
mkdir -p "$cache"
exec {lock}>"$cache/.lock"
flock "$lock"
key=$(md5sum <"$here/base.sh" | cut -d' ' -f1)
if [ -f "$cache/ready" ] && [ "$(cat "$cache/ready")" = "$key" ]; then
  exit 0
fi
rm -rf "$cache/ready" "$cache/tree" "$cache/tree.partial"
if ! debootstrap --variant=minbase --include="$system,$package_needs,$yardstick" \
  bookworm "$cache/tree.partial" "$mirror" >"$cache/debootstrap.log" 2>&1; then
  tail -n 20 "$cache/debootstrap.log" >&2
  echo "base: debootstrap from $mirror failed" >&2
  exit 77
fi
tree=$cache/tree.partial

# The test's own parts: the root file system by name, no password for root
# (the serial console is the test's).
echo "/dev/vda / ext4 defaults 0 1" >"$tree/etc/fstab"
echo boot-guest >"$tree/etc/hostname"
chroot "$tree" passwd -d root >/dev/null
# The serial port carries the test's marks: no login on it.
ln -sf /dev/null "$tree/etc/systemd/system/serial-getty@ttyS0.service"
# debootstrap's apt caches are of no use to a booted test.
rm -rf "$tree"/var/cache/apt/archives/*.deb "$tree"/var/lib/apt/lists/*_Packages
mv "$tree" "$cache/tree"
echo "$key" >"$cache/ready"
