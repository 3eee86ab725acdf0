#!/bin/bash
# Makes the disk images the boot tests and the Plymouth comparison boot: each
# a copy of the cached Debian 12 system (base.sh) with the build tree's
# package installed by dpkg -i, its own settings, and the initramfs that
# update-initramfs made in it, taken out with its kernel for qemu's -kernel
# and -initrd. The images are made side by side.
# Usage: images.sh BUILD_DIR OUT_DIR [VARIANT...]   (default: all of them)
#   picture  the picture, initramfs-tools' defaults (MODULES=most), no driver
#            named: built away from the panel, as an image builder does
#   dep      the picture, MODULES=dep and the display's driver named
#   never    the same with VANTREL_SPLASH_CONSOLE=never
#   list     the picture, MODULES=list and no driver named: no driver in the
#            initramfs (the late test blacklists it on the command line and
#            loads it after boot)
#   none     no picture; also bare.initrd, the same system's initramfs made
#            before the package was installed
#   plymouth no picture, Debian's plymouth with its spinfinity theme
# Writes OUT_DIR/VARIANT.{img,vmlinuz,initrd,list,initramfs.log}, .list being
# the initramfs's files with their sizes, .initramfs.log what
# update-initramfs said. Exit 77 as base.sh does, or when this machine does
# not let it mount (a container without the right to).
set -euo pipefail

build=$(cd "$1" && pwd -P)
out=$2
shift 2
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(picture dep never list none plymouth)
here=$(cd "$(dirname "$0")" && pwd -P)
cache=${VANTREL_CACHE_DIR:-$HOME/.cache/vantrel}/boot-guest
readonly picture_path=/etc/vantrel/splash.png
readonly settings_path=/etc/default/vantrel-splash
readonly image_size=2G

bash "$here/base.sh" "$cache" || exit $?
mkdir -p "$out"
out=$(cd "$out" && pwd -P)
# The chroots need /proc and /dev mounted: a container without the right to
# mount cannot make the images.
mkdir -p "$out/mount-probe"
if ! mount -t proc proc "$out/mount-probe" 2>/dev/null; then
  rmdir "$out/mount-probe"
  echo "images: cannot mount here (a container without CAP_SYS_ADMIN?)" >&2
  exit 77
fi
umount "$out/mount-probe"
rmdir "$out/mount-probe"
exec {lock}>"$out/.lock"
flock "$lock"

# The package of the build tree (cpack brings the tree up to date first).
rm -rf "$out/package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out/package" >"$out/cpack.log" 2>&1 ||
  { echo "images: cpack failed:" >&2; cat "$out/cpack.log" >&2; exit 1; }
debs=("$out/package"/*.deb)
deb=${debs[0]}
# The picture: the guest tests' fixture (a P6 PPM, top row first), as PNG.
"$build/tests/fb/fb_guest_tool" picture "$out/picture.ppm"
convert "$out/picture.ppm" "png:$out/picture.png"

# KEY=VALUE in the settings file of TREE, replacing an earlier value.
set_setting() {
  local tree=$1 key=$2 value=$3
  touch "$tree$settings_path"
  sed -i "/^$key=/d" "$tree$settings_path"
  echo "$key=$value" >>"$tree$settings_path"
}

# Turns initramfs-tools' updates in TREE on (yes) or off (no), as its
# update-initramfs.conf says.
initramfs_updates() {
  sed -i "s/^update_initramfs=.*/update_initramfs=$2/" "$1/etc/initramfs-tools/update-initramfs.conf"
}

# The initramfs of TREE, copied out as NAME.initrd with its listing.
take_initramfs() {
  local tree=$1 name=$2 files
  files=("$tree"/boot/initrd.img-*)
  cp "${files[0]}" "$out/$name.initrd"
  chroot "$tree" sh -c 'lsinitramfs -l /boot/initrd.img-*' |
    awk '{ print $NF, ($1 ~ /^-/ ? $5 : "") }' | sort >"$out/$name.list"
}

# One variant: its tree, the package in it, its image. /sys stays empty in
# the chroot, so that the hook finds no display of the machine building
# the image and takes only what MODULES and the settings say, on any host.
# mkinitramfs takes MODULES=dep's drivers for the mounted root file system
# from /proc/mounts and /sys: a dep variant's tree is the image itself,
# mounted (a loop device, whose /sys folder is all its /sys holds). With dep
# and list the guest's disk and file system drivers are named in
# initramfs-tools' modules file, as for any target they are built for.
make_variant() {
  local variant=$1 tree=$out/$1.tree modules=most
  case $variant in
    dep | never) modules=dep ;;
    list) modules=list ;;
  esac
  rm -rf "$tree" "$out/$variant".{img,img.partial,vmlinuz,initrd,list}
  mkdir "$tree"
  # shellcheck disable=SC2064 # the tree's name now: the trap runs outside this function
  trap "umount '$tree/sys' '$tree/dev' '$tree/proc' '$tree' 2>/dev/null || true; rm -rf '$tree'" EXIT
  if [ $modules = dep ]; then
    truncate -s "$image_size" "$out/$variant.img.partial"
    mkfs.ext4 -q -F -L root "$out/$variant.img.partial"
    mount -o loop "$out/$variant.img.partial" "$tree"
  fi
  cp -a "$cache/tree/." "$tree/"
  # The unit that reports the end of boot and powers the guest off.
  install -m 755 "$here/guest-files/boot-test-end" "$tree/usr/local/sbin/boot-test-end"
  install -m 644 "$here/guest-files/boot-test-end.service" "$tree/etc/systemd/system/"
  ln -sf /etc/systemd/system/boot-test-end.service \
    "$tree/etc/systemd/system/multi-user.target.wants/boot-test-end.service"
  mount -t proc proc "$tree/proc"
  mount --bind /dev "$tree/dev"
  if [ $modules = dep ]; then
    local root_device
    root_device=$(findmnt -n -o SOURCE "$tree")
    mount -t tmpfs tmpfs "$tree/sys"
    mkdir -p "$tree/sys/devices/virtual/block/${root_device##*/}/slaves" "$tree/sys/dev/block"
    touch "$tree/sys/devices/virtual/block/${root_device##*/}/uevent"
    ln -s "../../devices/virtual/block/${root_device##*/}" \
      "$tree/sys/dev/block/$(stat -L -c '%Hr:%Lr' "$root_device")"
  fi
  [ $modules = most ] || printf 'virtio_pci\nvirtio_blk\next4\n' >>"$tree/etc/initramfs-tools/modules"
  echo "MODULES=$modules" >"$tree/etc/initramfs-tools/conf.d/boot-test"
  in_tree() { chroot "$tree" env PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
  # The purge and dpkg -i below each trigger an initramfs build, which with
  # MODULES=most takes minutes on a small machine; only the last build, once
  # the variant is set up, makes the image, so the triggered ones are off.
  initramfs_updates "$tree" no
  if [ "$variant" != plymouth ]; then
    in_tree dpkg --purge plymouth-themes plymouth-label plymouth >/dev/null
  fi
  if [ "$variant" = none ]; then
    initramfs_updates "$tree" yes
    in_tree update-initramfs -u >/dev/null 2>&1
    initramfs_updates "$tree" no
    take_initramfs "$tree" bare
  fi
  cp "$deb" "$tree/tmp/package.deb"
  in_tree dpkg -i /tmp/package.deb >"$out/$variant.dpkg.log" 2>&1
  rm "$tree/tmp/package.deb"
  case $variant in
    picture | dep | never | list)
      mkdir -p "$tree${picture_path%/*}"
      cp "$out/picture.png" "$tree$picture_path"
      ;;
  esac
  case $variant in
    dep) set_setting "$tree" VANTREL_SPLASH_MODULES bochs ;;
    never)
      set_setting "$tree" VANTREL_SPLASH_MODULES bochs
      set_setting "$tree" VANTREL_SPLASH_CONSOLE never
      ;;
    plymouth) in_tree plymouth-set-default-theme spinfinity ;;
  esac
  initramfs_updates "$tree" yes
  in_tree update-initramfs -u >"$out/$variant.initramfs.log" 2>&1
  take_initramfs "$tree" "$variant"
  local kernels=("$tree"/boot/vmlinuz-*)
  cp "${kernels[0]}" "$out/$variant.vmlinuz"
  if [ $modules = dep ]; then
    umount "$tree/sys" "$tree/dev" "$tree/proc" "$tree"
  else
    umount "$tree/dev" "$tree/proc"
    mkfs.ext4 -q -F -L root -d "$tree" "$out/$variant.img.partial" "$image_size"
  fi
  mv "$out/$variant.img.partial" "$out/$variant.img"
}

pids=()
for variant in "${variants[@]}"; do
  (make_variant "$variant") >"$out/$variant.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "images: ${variants[$i]} failed:" >&2
    tail -n 20 "$out/${variants[$i]}".*log >&2 || true
    failed=1
  fi
done
exit $failed
