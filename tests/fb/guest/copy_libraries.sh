#!/bin/bash
# Runs in the cross-build chroot (scripts/cross_chroot): copies into DEST
# the libraries that the ELF files named need from TRIPLE's library folder,
# following their NEEDED entries, with the loader and FreeImage (which the
# decoder opens at run time). A library found nowhere there is the build's
# own, reached through the program's run path.
# Usage: copy_libraries.sh TRIPLE DEST ELF...
set -euo pipefail
triple=$1
dest=$2
shift 2
libdir=/usr/lib/$triple
rm -rf "$dest"
mkdir -p "$dest"
cp -L "$libdir"/ld-linux-*.so.* "$dest/"

declare -A taken=()
queue=("$@")
take() {
  [ -n "${taken[$1]:-}" ] && return 0
  taken[$1]=1
  [ -e "$libdir/$1" ] || return 0
  cp -L "$libdir/$1" "$dest/$1"
  queue+=("$libdir/$1")
}
take libfreeimage.so.3
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for name in $("$triple-readelf" -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    take "$name"
  done
done
