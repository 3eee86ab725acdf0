#!/usr/bin/env bash
# What a user gets from an install of the tool: the files in their places and
# nothing else, a manual page that renders without warnings and names every
# message the installed tool prints, a package whose dependencies this
# machine satisfies, and an installed tool that finds its own library through
# its run path and shows the sample picture on a png: display; the
# diagnostics command and its page beside it.
#
#   package_test.sh deb     BUILD_TREE SOURCE_DIR WORK_DIR
#       the Debian package that `cpack -G DEB` builds from BUILD_TREE
#   package_test.sh install BUILD_TREE SOURCE_DIR WORK_DIR
#       what `cmake --install BUILD_TREE --prefix DIR` leaves in DIR
#   package_test.sh deb-usr GENERATOR  SOURCE_DIR WORK_DIR
#       the package from a tree of its own configured for prefix /usr, where
#       Debian's library directory is lib/<multiarch tuple>
# Exits 77 (skipped) where there is no dpkg or no multiarch library directory.
set -euo pipefail

mode=$1
source_dir=$3
work=$4
sample=$source_dir/samples/testcard.png
messages_from=$source_dir/showimage/main.cpp

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit 77
}

# The library directory that the tree's install rules and run path use.
libdir_of() {
  sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$1/CMakeCache.txt"
}

# Regular files under a root, relative to it, sorted.
files_under() {
  (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort)
}

check_files() {
  local root=$1 prefix=$2 libdir=$3
  local expected
  expected=$(printf '%s\n' "$prefix/bin/vantrel_showimage" "$prefix/$libdir/vantrel_showimage/libVANTREL_lib.so" \
    "$prefix/share/man/man1/vantrel_showimage.1.gz" "$prefix/bin/vantrel_displays" \
    "$prefix/share/man/man1/vantrel_displays.1.gz" | sed 's|^/||' | sort)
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

check_installed() {
  local root=$1 prefix=$2 libdir=$3
  check_files "$root" "$prefix" "$libdir"
  check_man_renders "$root$prefix/share/man/man1/vantrel_showimage.1.gz" "$work/man.txt"
  check_man_messages "$work/man.txt" "$root$prefix/bin/vantrel_showimage"
  check_man_renders "$root$prefix/share/man/man1/vantrel_displays.1.gz" "$work/displays-man.txt"
  check_run "$root$prefix" "$libdir"
  check_displays_run "$root$prefix"
}

# A dependency ("name" or "name (op version)") that the installed packages meet.
dependency_met() {
  local name constraint op version have
  read -r name constraint <<<"$1"
  constraint=${constraint#(}
  read -r op version <<<"${constraint%)}"
  have=$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null) || return 1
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
  local deb=$1 depends name owners
  [ "$(dpkg-deb -f "$deb" Package)" = vantrel-showimage ] || fail "wrong package name"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "wrong architecture: $(dpkg-deb -f "$deb" Architecture)"
  depends=$(dpkg-deb -f "$deb" Depends)
  for name in libfreeimage3 libpng16-16 libtiff6 libdrm2 libc6 libstdc++6; do
    [[ ", $depends," == *", $name"[\ ,]* ]] || fail "Depends lacks $name: $depends"
  done
  check_depends_met "$depends"
  owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
  [ -z "$owners" ] || fail "files not owned by root: $owners"
}

test_deb() {
  local tree=$1 libdir
  libdir=$(libdir_of "$tree")
  cpack --config "$tree/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
  local debs=("$work"/out/*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "expected one .deb in $work/out"
  fi
  check_control "${debs[0]}"
  dpkg-deb -x "${debs[0]}" "$work/root"
  check_installed "$work/root" /usr "$libdir"
}

test_install() {
  local tree=$1
  cmake --install "$tree" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"
  check_installed "$work/prefix" "" "$(libdir_of "$tree")"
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

command -v dpkg-deb >/dev/null || skip "no dpkg-deb: not a Debian system"
rm -rf "$work"
mkdir -p "$work"
case "$mode" in
  deb) test_deb "$2" ;;
  install) test_install "$2" ;;
  deb-usr) test_deb_usr "$2" ;;
  *) fail "unknown mode $mode" ;;
esac
echo "PASS: $mode"
