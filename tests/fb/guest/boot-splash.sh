# Guest side of the boot-picture boot: the Debian package, unpacked on the
# host, is laid over the host root in an overlay (a tmpfs on top, so the
# picture and the state under /run can be written), as if it were installed;
# the scenarios then run in that installed system (splash_system.sh).
source "$(dirname "$0")/guest_lib.sh" "$1"

load_modules overlay
mount -t tmpfs tmpfs "$SCRATCH" || exit 1
mkdir "$SCRATCH/package" "$SCRATCH/upper" "$SCRATCH/work"
# overlayfs refuses layers nested in one another: the package, which lies
# below the host root, is copied out of it first.
cp -a "$PACKAGE_ROOT/." "$SCRATCH/package/" || exit 1
mount -t overlay overlay \
  -o "lowerdir=$SCRATCH/package:/,upperdir=$SCRATCH/upper,workdir=$SCRATCH/work" "$SYSTEM" ||
  { log "cannot lay the package over the host root"; exit 1; }
mount -t proc proc "$SYSTEM/proc"
mount -t sysfs sysfs "$SYSTEM/sys"
mount -t devtmpfs devtmpfs "$SYSTEM/dev"
ln -s /proc/self/fd "$SYSTEM/dev/fd"
mount -t tmpfs tmpfs "$SYSTEM/run"
mount --bind "$results" "$SYSTEM$results"
PATH=/usr/sbin:/usr/bin:/sbin:/bin chroot "$SYSTEM" /bin/bash "$(dirname "$0")/splash_system.sh" "$results"
