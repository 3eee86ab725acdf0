#!/bin/bash
# Makes, once per cache folder, the installed Debian 12 system the boot tests
# start from: debootstrap's minimal system with systemd as PID 1, udev, kmod,
# Debian's kernel and initramfs-tools, the libraries the package depends on,
# and Debian's plymouth with its stock themes for the comparison (the test
# images purge it again). A stamp of this script and of
# scripts/chroot_cache.sh keeps it for later runs (the test's own units go
# in with each image, so changing them costs no new system); one caller at
# a time, so parallel tests do not race.
# Usage: base.sh CACHE_DIR
# Exit 77 when debootstrap is missing or Debian's archive cannot be reached.
set -euo pipefail

cache=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/chroot_cache.sh
source "$here/../../scripts/chroot_cache.sh"
# What the package's Depends name (dpkg-shlibdeps' list, vantrel_prepare's
# image libraries among it, and the two the decoder loads at run time), so
# that dpkg -i needs no archive later.
readonly package_needs=libfreeimage3,libtiff6,libpng16-16,libdrm2,libseccomp2,libstdc++6,libheif1,libjxl0.7,libexif12
readonly system=systemd,systemd-sysv,udev,kmod,linux-image-amd64,initramfs-tools
readonly yardstick=plymouth,plymouth-themes

[ "$(id -u)" = 0 ] || { echo "base: debootstrap and the image need root" >&2; exit 77; }
for program in debootstrap mkfs.ext4 chroot flock; do
  command -v "$program" >/dev/null || { echo "base: $program is missing" >&2; exit 77; }
done
key=$(cat "$here/base.sh" "$here/../../scripts/chroot_cache.sh" | md5sum | cut -d' ' -f1)
chroot_cache_open "$cache" "$key" && exit 0
chroot_cache_debootstrap "$cache" "$system,$package_needs,$yardstick" || exit $?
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
chroot_cache_close "$cache" "$key"
