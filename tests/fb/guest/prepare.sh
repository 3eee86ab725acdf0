#!/bin/bash
# Prepares, once per cache folder, what the framebuffer guest boots: Debian's
# current amd64 kernel (downloaded as a package and unpacked, never
# installed), the few modules the scenarios load, and a small initramfs with
# busybox that mounts the host's root over 9p. KERNEL "stable" is Debian 12's
# own kernel, "backports" the newer one of its backports archive, fetched
# through a private package list that leaves the system's apt sources alone.
# KERNEL "arm64" or "armhf" is Debian 12's own kernel of that architecture
# (arm64, armmp-lpae), with the architecture's busybox, bash and the
# library bash needs in the initramfs, all fetched with apt-get download in
# the cross-build chroot (scripts/cross_chroot), whose package lists know
# the ARM architectures; the programs' own libraries come with each boot.
# Usage: prepare.sh CACHE_DIR [stable|backports|arm64|armhf] [reuse]
#   reuse: a cache already made by this init and this script is taken as it
#   is, without asking the archive whether a newer kernel package is out (the
#   boots, after the test fixture has just asked).
# Exit 77 when the kernel package or a needed program cannot be had.
set -euo pipefail

cache=$1
kernel=${2:-stable}
reuse=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../../.." && pwd)
mkdir -p "$cache"
cd "$cache"
# The boots start together and each may prepare: one at a time per cache,
# or their package list updates tear each other's files.
exec {lock}>"$cache/.lock"
flock "$lock"
scripts_key=$(cat "$here/init" "$here/prepare.sh" | md5sum | cut -d' ' -f1)
if [ "$reuse" = reuse ] && [ -f ready ] && [ "$(cut -d' ' -f2 ready)" = "$scripts_key" ]; then
  exit 0
fi

# The modules each group needs; their dependencies are added before them.
readonly nine_p_modules="virtio_pci 9pnet_virtio 9p"
readonly cirrus_modules="drm drm_kms_helper drm_shmem_helper cirrus"
readonly bochs_modules="drm drm_kms_helper bochs"
readonly virtio_gpu_modules="drm drm_kms_helper virtio_gpu"
readonly vfb_modules="vfb"

for program in apt-get apt-cache dpkg-deb cpio gzip; do
  command -v "$program" >/dev/null || { echo "prepare: $program is missing" >&2; exit 77; }
done

# The kernel's meta package, the package names' architecture suffix, and
# where apt runs: on the host for amd64, in the cross-build chroot (with the
# cache reached at its own path) for ARM.
case $kernel in
  stable | backports) meta=linux-image-amd64 suffix="" in_apt=() ;;
  arm64) meta=linux-image-arm64 suffix=:arm64 ;;
  armhf) meta=linux-image-armmp-lpae suffix=:armhf ;;
  *) echo "prepare: unknown kernel $kernel" >&2; exit 2 ;;
esac
if [ -n "$suffix" ]; then
  in_apt=("$source/scripts/cross_chroot" run "$cache")
  "${in_apt[@]}" true || { echo "prepare: the cross-build chroot cannot be had" >&2; exit 77; }
else
  busybox=$(command -v busybox || true)
  # A dynamically linked busybox would need the host's libraries in the initramfs.
  if [ -z "$busybox" ] || ! { ldd "$busybox" 2>&1 || true; } | grep -q 'not a dynamic'; then
    echo "prepare: a statically linked busybox is missing (package busybox-static)" >&2
    exit 77
  fi
fi

# The versioned package behind the meta package: it changes with security
# updates, so it is looked up every time and the cache is keyed by it.
apt_options=()
if [ "$kernel" = backports ]; then
  # A package list of the backports archive alone, kept in the cache.
  mkdir -p apt/lists/partial apt/cache/archives/partial
  echo "deb http://deb.debian.org/debian bookworm-backports main" >apt/sources.list
  apt_options=(-o "Dir::Etc::SourceList=$PWD/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$PWD/apt/lists" -o "Dir::Cache=$PWD/apt/cache" -o Debug::NoLocking=1)
  if ! apt-get "${apt_options[@]}" update -q >update.log 2>&1; then
    cat update.log >&2
    echo "prepare: the backports archive cannot be reached" >&2
    exit 77
  fi
fi
resolve_kernel() {
  "${in_apt[@]}" apt-cache "${apt_options[@]}" depends "$meta$suffix" 2>/dev/null |
    awk '/Depends: linux-image-[0-9]/ { sub(/:.*/, "", $2); print $2; exit }'
}
package=$(resolve_kernel)
# A machine whose package lists were never fetched knows no kernel package yet.
if [ -z "$package" ] && [ "$kernel" != backports ] && [ "$(id -u)" = 0 ]; then
  "${in_apt[@]}" apt-get update -q >update.log 2>&1 || true
  package=$(resolve_kernel)
fi
if [ -z "$package" ]; then
  echo "prepare: cannot resolve $meta$suffix ($kernel) to a kernel package" >&2
  exit 77
fi
key="$package $scripts_key"
if [ -f ready ] && [ "$(cat ready)" = "$key" ]; then
  exit 0
fi
rm -rf ready kernel.tree modules initramfs.tree guest.tree ./*.deb

# An ARM guest's shell and busybox come from its own architecture's packages.
guest_packages=()
[ -n "$suffix" ] && guest_packages=("busybox-static$suffix" "bash$suffix" "libtinfo6$suffix")
download() {
  "${in_apt[@]}" apt-get "${apt_options[@]}" download "$@" >download.log 2>&1
}
# Package lists a security update has overtaken name files the archive no
# longer has: fetched anew once.
if ! download "$package$suffix" "${guest_packages[@]}" &&
  ! { [ -n "$suffix" ] && "${in_apt[@]}" apt-get update -q >update.log 2>&1 &&
    download "$package$suffix" "${guest_packages[@]}"; }; then
  cat download.log >&2
  echo "prepare: cannot download $package$suffix ${guest_packages[*]}" >&2
  exit 77
fi
dpkg-deb -x ./"$package"_*.deb kernel.tree
rm -f ./"$package"_*.deb
for deb in ./*.deb; do
  [ -e "$deb" ] && dpkg-deb -x "$deb" guest.tree
done
rm -f ./*.deb
[ -z "$suffix" ] || busybox=$PWD/guest.tree/bin/busybox
release=$(ls kernel.tree/lib/modules)
cp "kernel.tree/boot/vmlinuz-$release" vmlinuz

# Emits the module files NAME needs, dependencies first, each once; a
# module built into this kernel needs no file.
declare -A module_path=() emitted=() builtin=()
while IFS= read -r file; do
  name=$(basename "${file%.*}" .ko)
  builtin[${name//-/_}]=1
done <"kernel.tree/lib/modules/$release/modules.builtin"
while IFS= read -r -d '' file; do
  name=$(basename "${file%.ko*}")
  module_path[${name//-/_}]=$file
done < <(find "kernel.tree/lib/modules/$release/kernel" -name '*.ko*' -print0)
# Newer kernels ship their modules compressed; busybox's insmod takes them plain.
copy_plain() {
  case $1 in
    *.ko.xz) xz -dc "$1" >"$2" ;;
    *.ko.zst) zstd -dcq "$1" >"$2" ;;
    *) cp "$1" "$2" ;;
  esac
}
emit_module() {
  local name=${1//-/_} depends dependency
  [ -n "${emitted[$name]:-}" ] || [ -n "${builtin[$name]:-}" ] && return 0
  [ -n "${module_path[$name]:-}" ] || { echo "prepare: no module $name" >&2; return 1; }
  [ -f "modules/$name.ko" ] || copy_plain "${module_path[$name]}" "modules/$name.ko"
  depends=$(tr '\0' '\n' <"modules/$name.ko" | sed -n 's/^depends=//p' | head -n 1)
  for dependency in ${depends//,/ }; do
    emit_module "$dependency"
  done
  emitted[$name]=1
  echo "$name.ko" >>"modules/$group.order"
}
mkdir modules
groups=(nine_p cirrus bochs virtio_gpu vfb)
[ -z "$suffix" ] || groups=(nine_p virtio_gpu)  # the ARM guests' one card
for group in "${groups[@]}"; do
  list=${group}_modules
  : >"modules/$group.order"
  emitted=()
  for name in ${!list}; do
    emit_module "$name"
  done
done

# The initramfs: busybox, the 9p modules and the init script.
mkdir -p initramfs.tree/{bin,dev,proc,sys,host,results,modules}
cp "$busybox" initramfs.tree/bin/busybox
if [ -n "$suffix" ]; then
  # bash and its one library beside busybox; the loader's link is made at
  # the boot, where the programs' libraries are bound (init).
  cp guest.tree/bin/bash initramfs.tree/bin/bash
  cp -a guest.tree/lib initramfs.tree/
fi
cp "$here/init" initramfs.tree/init
chmod 755 initramfs.tree/init
while read -r module; do
  cp "modules/$module" initramfs.tree/modules/
done <modules/nine_p.order
cp modules/nine_p.order initramfs.tree/modules/order
(cd initramfs.tree && find . | cpio --quiet -o -H newc | gzip -1) >initramfs.gz
rm -rf kernel.tree initramfs.tree guest.tree
echo "$key" >ready
