#!/usr/bin/env bash
# What a user gets from an install of the tool: the files in their places and
# nothing else, manual pages that render without warnings (the tool's naming
# every message the installed tool prints), the changelog and copyright
# file, a package whose dependencies this machine satisfies and that lintian
# passes, an installed tool that finds its own private library through its
# run path and shows the sample picture on a png: display, the diagnostics
# command beside it, and the boot-picture service and udev rule
# (splash_checks.sh).
#
#   package_test.sh deb     BUILD_TREE SOURCE_DIR WORK_DIR
#       the Debian package that `cpack -G DEB` builds from BUILD_TREE
#   package_test.sh install BUILD_TREE SOURCE_DIR WORK_DIR
#       what `cmake --install BUILD_TREE --prefix DIR` leaves in DIR
#   package_test.sh deb-usr GENERATOR  SOURCE_DIR WORK_DIR
#       the package from a tree of its own configured for prefix /usr, where
#       Debian's library directory is lib/<multiarch tuple>
#   package_test.sh deb-cross BUILD_TREE SOURCE_DIR WORK_DIR
#       the package that scripts/bootstrap made in an ARM tree cross-built
#       with cmake/toolchain-ARCH.cmake: its architecture, dependencies (met
#       in the cross-build chroot), files and lintian; its programs cannot
#       run here
# Exits 77 (skipped) where there is no dpkg or no multiarch library directory.
set -euo pipefail

mode=$1
source_dir=$3
work=$4
sample=$source_dir/samples/testcard.png
messages_from=$source_dir/showimage/main.cpp
package=vantrel-showimage
# lintian's informational tags that docs/building.md explains; any other tag fails.
lintian_known_info=(package-supports-alternative-init-but-no-init.d-script)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit 77
}

# A part of the checks that this machine cannot run; the rest goes on.
skip_note() {
  echo "NOTE: $*"
}

# shellcheck source=splash_checks.sh
. "$(dirname "$0")/splash_checks.sh"
# shellcheck source=initramfs_checks.sh
. "$(dirname "$0")/initramfs_checks.sh"

# The manual pages in the source tree, one path a line.
man_pages() {
  ls "$source_dir"/man/*.[1-9]
}

# The library directory that the tree's install rules and run path use.
libdir_of() {
  sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$1/CMakeCache.txt"
}

# The project's version in that tree.
version_of() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# Regular files under a root, relative to it, sorted.
files_under() {
  (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort)
}

# Every manual page in its section, a command for each page of section 1,
# the library in its private folder, the documentation, the unit and the rule.
check_files() {
  local root=$1 prefix=$2 libdir=$3
  local expected page name
  expected=$(
    printf '%s\n' "$prefix/$libdir/vantrel_showimage/libVANTREL_lib.so" \
      "$prefix/share/doc/$package/copyright" "$prefix/share/doc/$package/changelog.gz" \
      "$prefix/lib/systemd/system/vantrel-splash.service" \
      "$prefix/lib/systemd/system/vantrel-splash-console.service" \
      "$prefix/lib/systemd/system/vantrel-splash-getty.service" \
      "$prefix/lib/systemd/system/getty@tty1.service.d/vantrel-splash-console.conf" \
      "$prefix/lib/systemd/system/rescue.service.d/vantrel-splash-console.conf" \
      "$prefix/lib/systemd/system/emergency.service.d/vantrel-splash-console.conf" \
      "$prefix/lib/udev/rules.d/70-vantrel-splash.rules" \
      "$prefix/libexec/vantrel_showimage/vantrel_splash" \
      "$prefix/share/initramfs-tools/hooks/vantrel-splash" \
      "$prefix/share/initramfs-tools/scripts/init-premount/vantrel-splash"
    while IFS= read -r page; do
      name=$(basename "$page")
      echo "$prefix/share/man/man${name##*.}/$name.gz"
      [[ $name != *.1 ]] || echo "$prefix/bin/${name%.1}"
    done < <(man_pages))
  expected=$(sed 's|^/||' <<<"$expected" | sort)
  local found
  found=$(files_under "$root")
  [ "$found" = "$expected" ] || fail "installed files differ; expected:
$expected
found:
$found"
}

# The installed page renders with no warning from the formatter or the linter.
check_man_renders() {
  local page=$1 text=$2
  gzip -t "$page" || fail "$page is not a valid gzip file"
  local warnings
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=200 man --warnings=w --nh --nj -l "$page" 2>&1 >"$text")
  else
    warnings=$(zcat "$page" | groff -man -ww -Tutf8 -P-cbou -rLL=200n 2>&1 >"$text")
  fi
  [ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
  if command -v mandoc >/dev/null; then
    warnings=$(mandoc -Tlint -W warning "$page" 2>&1) || fail "mandoc lint: $warnings"
    [ -z "$warnings" ] || fail "mandoc lint: $warnings"
  fi
}

# What the tool prints on standard output when run with these arguments (as a
# user runs it, LD_LIBRARY_PATH unset), one message a line: carriage returns
# taken off, a last line without its line end given one, and the path in
# "Showing file: PATH" written as the page writes it.
printed_by() {
  { env -u LD_LIBRARY_PATH "$@" 2>/dev/null || true; } | tr -d '\r' |
    sed 's|^Showing file: .*|Showing file: path|'
  echo
}

# Every message the tool really prints is in the rendered page, exactly: the
# tool is run on a case for each message a run can bring about. A message
# changed in the code and not in the page fails.
check_man_messages() {
  local text=$1 tool=$2 rendered
  rendered=$(cat "$text")
  local shown=$work/messages.png small=$work/small.ppm long
  long=$(printf '%01024d' 0)
  printf 'P6\n1 1\n255\n\0\0\0' >"$small"
  local -a cases=(
    "no argument|$tool"
    "a path too long|$tool $long"
    "no display|env VANTREL_DISPLAYS= $tool $sample"
    "a display that does not open|env VANTREL_DISPLAYS=png:$shown,open=0 $tool $sample"
    "a missing picture|env VANTREL_DISPLAYS=png:$shown $tool $work/missing.png"
    "a picture of another size|env VANTREL_DISPLAYS=png:$shown $tool $small"
  )
  local entry name printed line all=""
  for entry in "${cases[@]}"; do
    name=${entry%%|*}
    # Word splitting is meant: no path here holds a space.
    # shellcheck disable=SC2086
    printed=$(printed_by ${entry#*|})
    grep -qv -e '^Showing file: path$' -e '^$' <<<"$printed" ||
      fail "the tool printed no message for $name"
    while IFS= read -r line; do
      [ -z "$line" ] && continue
      grep -qF -- "$line" <<<"$rendered" ||
        fail "the manual page lacks the message \"$line\" (printed for $name)"
    done <<<"$printed"
    all+=$printed$'\n'
  done
  check_unreached_messages "$rendered" "$all"
}

# The messages no run here can bring about (a pixel type FreeImage cannot
# convert, no memory for the frame, no process for the decoder) are taken
# from main.cpp's printf literals, up to any conversion, and must be in the
# page too; a message a run printed is checked above, as printed.
check_unreached_messages() {
  local rendered=$1 printed=$2 message unreached=0
  while IFS= read -r message; do
    grep -qF -- "$message" <<<"$printed" && continue
    unreached=$((unreached + 1))
    grep -qF -- "$message" <<<"$rendered" || fail "the manual page lacks the message \"$message\""
  done < <(grep -o 'printf("[^"]*"' "$messages_from" | sed 's/^printf("//; s/"$//; s/\\[nr]//g; s/%s.*//')
  [ "$unreached" -le 3 ] || fail "$unreached messages of $messages_from are printed by no run here"
}

# The tool, run as a user runs it: with LD_LIBRARY_PATH unset, it must load
# the library installed beside it, not one in the build tree or the system.
check_run() {
  local prefix=$1 libdir=$2
  local tool=$prefix/bin/vantrel_showimage
  local lib=$prefix/$libdir/vantrel_showimage/libVANTREL_lib.so
  local resolved
  resolved=$(env -u LD_LIBRARY_PATH LD_TRACE_LOADED_OBJECTS=1 "$tool" |
    awk '$1 == "libVANTREL_lib.so" { print $3 }')
  if [ -z "$resolved" ] || [ "$(realpath "$resolved")" != "$(realpath "$lib")" ]; then
    fail "the tool loads libVANTREL_lib.so from \"$resolved\", not from $lib"
  fi

  local shown=$work/shown.png
  rm -f "$shown"
  local out
  out=$(env -u LD_LIBRARY_PATH VANTREL_DISPLAYS="png:$shown" "$tool" "$sample" 2>"$work/stderr"
    echo "status $?")
  [ "$out" = "Showing file: $sample"$'\n'"status 0" ] || fail "the run printed: $out"
  [ ! -s "$work/stderr" ] || fail "the run wrote to standard error: $(cat "$work/stderr")"
  # PNG signature, then an IHDR chunk of 480 x 272.
  local head
  head=$(od -An -tx1 -N24 "$shown" | tr -d ' \n')
  [ "$head" = 89504e470d0a1a0a0000000d49484452000001e000000110 ] ||
    fail "the display's file is not a 480 x 272 PNG (starts $head)"
}

# The installed diagnostics command runs and resolves a setting's entry.
check_displays_run() {
  local out
  out=$(env -u LD_LIBRARY_PATH VANTREL_DISPLAYS="png:$work/shown.png" "$1/bin/vantrel_displays"
    echo "status $?")
  [[ $out == *"display 0 = png:$work/shown.png: png file, each frame replaces it"*"status 0" ]] ||
    fail "vantrel_displays printed: $out"
}

# Debian's compressed documentation: gzip level 9 (XFL 2) with no name and no
# time in the header (flags 0, mtime 0), so a rebuild gives the same bytes.
check_gzip_n9() {
  gzip -t "$1" || fail "$1 is not a valid gzip file"
  local head
  head=$(od -An -tx1 -N9 "$1" | tr -d ' \n')
  [ "$head" = 1f8b08000000000002 ] || fail "$1 is not gzip -9n output (header $head)"
}

# The changelog is a Debian changelog whose latest entry is this version.
check_docs() {
  local docs=$1 version=$2 top
  check_gzip_n9 "$docs/changelog.gz"
  top=$(zcat "$docs/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1) ||
    fail "the changelog does not parse: $top"
  [ "$top" = "$version" ] || fail "the changelog's latest entry is $top, the package is $version"
  head -1 "$docs/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
}

# What an install from a build tree left below root: prefix /usr for the
# package, none for `cmake --install --prefix root`.
check_installed() {
  local root=$1 prefix=$2 tree=$3 page libdir
  libdir=$(libdir_of "$tree")
  check_files "$root" "$prefix" "$libdir"
  while IFS= read -r page; do
    page=$(basename "$page")
    local installed=$root$prefix/share/man/man${page##*.}/$page.gz
    check_gzip_n9 "$installed"
    check_man_renders "$installed" "$work/$page.txt"
  done < <(man_pages)
  check_man_messages "$work/vantrel_showimage.1.txt" "$root$prefix/bin/vantrel_showimage"
  check_docs "$root$prefix/share/doc/$package" "$(version_of "$tree")"
  check_run "$root$prefix" "$libdir"
  check_displays_run "$root$prefix"
  check_splash "$root" "$prefix" "${prefix:-$root}" "$work/shown.png"
}

# Where dependencies are looked up: this machine's packages, or (for a cross
# tree's package) those of that architecture in the cross-build chroot.
query_options=()
query_arch=""

# A dependency ("name" or "name (op version)") that the installed packages meet.
dependency_met() {
  local name constraint op version have
  read -r name constraint <<<"$1"
  constraint=${constraint#(}
  read -r op version <<<"${constraint%)}"
  have=$(dpkg-query "${query_options[@]}" -W -f='${Status} ${Version}' "$name$query_arch" 2>/dev/null) ||
    return 1
  [[ $have == 'install ok installed '* ]] || return 1
  [ -z "$op" ] || dpkg --compare-versions "${have##* }" "$op" "$version"
}

# Each clause, or one of its alternatives, is met on the machine that built
# the binaries: a package name of another Debian release fails here.
check_depends_met() {
  local clauses clause alternatives alternative met
  IFS=',' read -ra clauses <<<"$1"
  for clause in "${clauses[@]}"; do
    IFS='|' read -ra alternatives <<<"$clause"
    met=no
    for alternative in "${alternatives[@]}"; do
      if dependency_met "$alternative"; then met=yes; fi
    done
    [ $met = yes ] || fail "dependency \"$clause\" is not met by the installed packages"
  done
}

check_control() {
  local deb=$1 architecture=$2 depends name owners
  [ "$(dpkg-deb -f "$deb" Package)" = vantrel-showimage ] || fail "wrong package name"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] ||
    fail "wrong architecture: $(dpkg-deb -f "$deb" Architecture)"
  depends=$(dpkg-deb -f "$deb" Depends)
  local libraries=(libfreeimage3 libpng16-16 libtiff6 libdrm2 libseccomp2 libjxl0.7 libexif12 libc6
    libstdc++6)
  # armhf reads no HEIF (prepare/heif_photo_armhf.cpp), so needs no libheif.
  [ "$architecture" = armhf ] || libraries+=(libheif1)
  for name in "${libraries[@]}"; do
    [[ ", $depends," == *", $name"[\ ,]* ]] || fail "Depends lacks $name: $depends"
  done
  [ "$architecture" != armhf ] || [[ ", $depends," != *", libheif1"[\ ,]* ]] ||
    fail "the armhf package depends on libheif1, which it must not load: $depends"
  check_depends_met "$depends"
  owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
  [ -z "$owners" ] || fail "files not owned by root: $owners"
  # Folders, commands, the helper and what mkinitramfs runs 0755, everything
  # else (the library included) 0644.
  local modes
  modes=$(dpkg-deb -c "$deb" | awk '{
    want = "-rw-r--r--"
    if ($1 ~ /^d/) want = "drwxr-xr-x"
    else if ($6 ~ /^\.\/usr\/(bin|libexec\/vantrel_showimage|share\/initramfs-tools\/(hooks|scripts\/init-premount))\//) want = "-rwxr-xr-x"
    if ($1 != want) print $1, $6 }')
  [ -z "$modes" ] || fail "files with the wrong mode: $modes"
  # initramfs-tools rebuilds the initramfs once dpkg is done, as for any
  # package with a hook.
  local triggers
  triggers=$(dpkg-deb -I "$deb" triggers 2>&1) || fail "the package has no triggers file"
  [ "$triggers" = "activate-noawait update-initramfs" ] || fail "the triggers file says: $triggers"
}

# lintian reports no error and no warning, and no informational or pedantic
# tag other than those docs/building.md explains. Its full report stays in the log.
check_lintian() {
  local deb=$1 report tag unexpected
  if ! command -v lintian >/dev/null; then
    skip_note "no lintian: the package is not checked by it"
    return 0
  fi
  report=$(lintian -L '>=pedantic' --display-experimental "$deb" 2>/dev/null) ||
    fail "lintian failed: $report"
  [ -z "$report" ] || printf 'lintian:\n%s\n' "$report"
  unexpected=$(grep -v '^N:' <<<"$report" | while IFS= read -r tag; do
    local known=no name
    for name in "${lintian_known_info[@]}"; do
      [[ $tag != "I: $package: $name "* ]] || known=yes
    done
    [ $known = yes ] || echo "$tag"
  done)
  [ -z "$unexpected" ] || fail "lintian reports: $unexpected"
}

# Files and links (not folders) below a root's etc/ and var/, dpkg's own
# records left out, with link targets, sorted.
state_under() {
  (cd "$1" && find etc var -path var/lib/dpkg -prune -o \( -type f -o -type l \) \
    -printf '%p %l\n' 2>/dev/null | sort) || true
}

# A package that, like initramfs-tools, is interested in the trigger
# update-initramfs: each time the trigger runs it adds a line to `log`.
make_trigger_probe() {
  local dir=$work/trigger-probe log=$1
  mkdir -p "$dir/DEBIAN"
  cat >"$dir/DEBIAN/control" <<PROBE
Package: vantrel-trigger-probe
Version: 1
Architecture: all
Maintainer: vantrel_showimage developers <packaging@vantrel-showimage.example>
Description: records the update-initramfs trigger
PROBE
  echo "interest-noawait update-initramfs" >"$dir/DEBIAN/triggers"
  printf '#!/bin/sh\n[ "$1" != triggered ] || echo "$2" >>%s\n' "$log" >"$dir/DEBIAN/postinst"
  chmod 0755 "$dir/DEBIAN/postinst"
  dpkg-deb --build --root-owner-group "$dir" "$work/trigger-probe.deb" >/dev/null
}

# The package installed, upgraded, removed and purged by dpkg on a system in
# a folder of its own (--root; the maintainer scripts run outside it with
# DPKG_ROOT set, so the machine's systemd is neither changed nor reloaded,
# and the libraries it depends on are not there): a new installation
# enables both units, an upgrade keeps the administrator's disable, removal
# masks them and purge leaves nothing behind; installation and removal
# have initramfs-tools (here a package interested in its trigger) rebuild
# the initramfs.
check_dpkg_lifecycle() {
  local deb=$1 root=$work/dpkg-root state unit
  local units=(vantrel-splash.service vantrel-splash-console.service)
  local -A wants=([vantrel-splash.service]=sysinit.target
    [vantrel-splash-console.service]=multi-user.target)
  local triggered=$work/triggered
  if ! command -v deb-systemd-helper >/dev/null; then
    skip_note "no deb-systemd-helper: the package is not installed into a folder"
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    skip_note "not root: dpkg cannot give the package's files to root, so it is not installed into a folder"
    return 0
  fi
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  : >"$root/var/lib/dpkg/status"
  # dpkg insists on finding ldconfig and start-stop-daemon in PATH.
  run_dpkg() {
    PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null "$@" \
      >"$work/dpkg.log" 2>&1 || fail "dpkg $* failed: $(cat "$work/dpkg.log")"
  }
  # Wanted by each of its targets: "etc/.../TARGET.wants/UNIT /usr/lib/.../UNIT".
  wanted() {
    local target
    for target in ${wants[$1]}; do
      grep -qxF "etc/systemd/system/$target.wants/$1 /usr/lib/systemd/system/$1" <<<"$(state_under "$root")" ||
        return 1
    done
  }
  triggers_run() {
    [ -f "$triggered" ] && grep -c '^update-initramfs$' "$triggered" || echo 0
  }
  make_trigger_probe "$triggered"
  run_dpkg -i "$work/trigger-probe.deb"
  run_dpkg -i "$deb"
  [ "$(triggers_run)" = 1 ] || fail "installation runs the update-initramfs trigger $(triggers_run) times, not once"
  for unit in "${units[@]}"; do
    wanted "$unit" || fail "a new installation does not enable $unit: $(state_under "$root")"
    DPKG_ROOT=$root DPKG_MAINTSCRIPT_PACKAGE=$package deb-systemd-helper disable "$unit" ||
      fail "deb-systemd-helper could not disable $unit"
  done
  run_dpkg -i "$deb"
  for unit in "${units[@]}"; do
    ! grep -qF ".wants/$unit " <<<"$(state_under "$root")" || fail "an upgrade enables $unit again after a disable"
  done
  run_dpkg --remove "$package"
  [ "$(triggers_run)" = 3 ] || fail "after an upgrade and a removal the trigger ran $(triggers_run) times, not 3"
  for unit in "${units[@]}"; do
    grep -qxF "etc/systemd/system/$unit /dev/null" <<<"$(state_under "$root")" ||
      fail "removal does not mask $unit: $(state_under "$root")"
  done
  run_dpkg --purge "$package" vantrel-trigger-probe
  state=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o \( -type f -o -type l \) -print)
  [ -z "$state" ] || fail "purge leaves behind: $state"
}

test_deb() {
  local tree=$1
  cpack --config "$tree/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
  local debs=("$work"/out/*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "expected one .deb in $work/out"
  fi
  check_control "${debs[0]}" "$(dpkg --print-architecture)"
  # A sanitizer tree's package (unfortified, needing the sanitizer runtimes)
  # is never shipped; the normal tree's and the /usr tree's are linted.
  if [ "$(sed -n 's/^VANTREL_SANITIZE:BOOL=//p' "$tree/CMakeCache.txt")" = ON ]; then
    skip_note "a sanitizer build's package: not checked by lintian"
  else
    check_lintian "${debs[0]}"
  fi
  dpkg-deb -x "${debs[0]}" "$work/root"
  check_installed "$work/root" /usr "$tree"
  check_initramfs "$work/root" "$work/shown.png"
  check_dpkg_lifecycle "${debs[0]}"
}

test_install() {
  local tree=$1
  cmake --install "$tree" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"
  check_installed "$work/prefix" "" "$tree"
}

test_deb_usr() {
  local generator=$1 tree
  tree=$(dirname "$work")/usr-prefix-tree
  cmake -S "$source_dir" -B "$tree" -G "$generator" -DCMAKE_INSTALL_PREFIX=/usr \
    -DVANTREL_BUILD_TESTS=OFF -DVANTREL_WERROR=ON >"$work/configure.log" 2>&1 ||
    fail "configure failed: $(cat "$work/configure.log")"
  [[ $(libdir_of "$tree") == lib/*-* ]] || skip "no multiarch library directory here"
  cmake --build "$tree" -j "$(nproc)" >"$work/build.log" 2>&1 ||
    fail "build failed: $(tail -40 "$work/build.log")"
  test_deb "$tree"
}

# The tree's architecture is its toolchain file's; the package must be the
# one made from the programs as they are now.
test_deb_cross() {
  local tree=$1 architecture deb
  architecture=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=.*toolchain-\(.*\)\.cmake$/\1/p' "$tree/CMakeCache.txt")
  [ -n "$architecture" ] || fail "$tree is not a tree cross-built with a toolchain file"
  deb=$tree/${package}_$(version_of "$tree")_$architecture.deb
  [ -f "$deb" ] || fail "no package $deb (scripts/bootstrap arm makes it)"
  [ "$deb" -nt "$tree/showimage/vantrel_showimage" ] || fail "$deb is older than the tree's programs"
  local cache=${VANTREL_CACHE_DIR:-$HOME/.cache/vantrel}/cross lock
  local chroot=$cache/tree
  [ -f "$cache/.lock" ] || fail "no cross-build chroot in $cache (scripts/cross_chroot makes it)"
  # Shared, as the builds take it: a chroot being made anew is waited for.
  exec {lock}<"$cache/.lock"
  flock -s "$lock"
  [ -d "$chroot/var/lib/dpkg" ] || fail "no cross-build chroot in $chroot (scripts/cross_chroot makes it)"
  query_options=("--admindir=$chroot/var/lib/dpkg")
  query_arch=:$architecture
  check_control "$deb" "$architecture"
  check_lintian "$deb"
  dpkg-deb -x "$deb" "$work/root"
  check_files "$work/root" /usr "$(libdir_of "$tree")"
}

command -v dpkg-deb >/dev/null || skip "no dpkg-deb: not a Debian system"
rm -rf "$work"
mkdir -p "$work"
case "$mode" in
  deb) test_deb "$2" ;;
  install) test_install "$2" ;;
  deb-usr) test_deb_usr "$2" ;;
  deb-cross) test_deb_cross "$2" ;;
  *) fail "unknown mode $mode" ;;
esac
echo "PASS: $mode"
