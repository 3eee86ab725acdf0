# shellcheck shell=bash
# Sourced by the scripts that keep a Debian 12 system in a cache folder (the
# boot guest's, tests/boot/base.sh, and the cross-build chroot,
# scripts/cross_chroot): a fresh debootstrap is made into CACHE/tree.partial,
# set up by its caller, and moved to CACHE/tree with a stamp of the key that
# made it, so that a later run with the same key does nothing and a changed
# script or package list makes it anew. One maker at a time per folder.
readonly chroot_cache_mirror=${VANTREL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# The open lock's descriptor, for a caller that shares the tree afterwards.
chroot_cache_lock=""

# chroot_cache_open CACHE KEY [-s]: takes the folder's lock (held until the
# caller exits; with -s shared, for the callers that only use the tree) and
# succeeds when CACHE/tree is ready and was made with KEY.
chroot_cache_open() {
  local folder=$1 wanted=$2 mode=${3:--x}
  mkdir -p "$folder"
  [ -n "$chroot_cache_lock" ] || exec {chroot_cache_lock}>"$folder/.lock"
  flock "$mode" "$chroot_cache_lock"
  [ -f "$folder/ready" ] && [ "$(cat "$folder/ready")" = "$wanted" ]
}

# chroot_cache_debootstrap CACHE INCLUDE: debootstrap's minimal bookworm with
# the packages INCLUDE names (comma-separated) in CACHE/tree.partial, whatever
# an older tree held. Returns 77 when the archive cannot be had.
chroot_cache_debootstrap() {
  local folder=$1 include=$2
  rm -rf "$folder/ready" "$folder/tree" "$folder/tree.partial"
  if ! debootstrap --variant=minbase --include="$include" \
    bookworm "$folder/tree.partial" "$chroot_cache_mirror" >"$folder/debootstrap.log" 2>&1; then
    tail -n 20 "$folder/debootstrap.log" >&2
    echo "debootstrap from $chroot_cache_mirror failed" >&2
    return 77
  fi
}

# chroot_cache_close CACHE KEY: the set-up tree becomes CACHE/tree, stamped.
chroot_cache_close() {
  local folder=$1 made_with=$2
  mv "$folder/tree.partial" "$folder/tree"
  echo "$made_with" >"$folder/ready"
}
