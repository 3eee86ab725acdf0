#!/usr/bin/env bash
# Checks that a Windows FreeImage.dll registers the formats of Debian's Linux
# libfreeimage under the same numbers, names, descriptions and extensions:
#   tests/windows/freeimage_check.sh PREFIX win64|win32 [WORK_DIR]
# PREFIX is what scripts/windows_deps printed. It builds freeimage_formats
# twice, for Windows (static, beside a copy of the DLL) and for Linux, runs
# the Windows one under Wine and compares the listings. Wine runs in
# $WINEPREFIX when set, or in a prefix of its own inside WORK_DIR (a
# temporary folder by default). Exits 0 on a match.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
prefix=${1:?usage: freeimage_check.sh PREFIX win64\|win32 [WORK_DIR]}
arch=${2:?usage: freeimage_check.sh PREFIX win64\|win32 [WORK_DIR]}
work=${3:-}
expected_formats=37

fail() {
  echo "freeimage_check: $*" >&2
  exit 1
}

case "$arch" in
  win64) host=x86_64-w64-mingw32 ;;
  win32) host=i686-w64-mingw32 ;;
  *) fail "unknown architecture $arch" ;;
esac
[ -f "$prefix/bin/FreeImage.dll" ] || fail "no bin/FreeImage.dll in $prefix"
[ -f "$prefix/include/FreeImage.h" ] || fail "no include/FreeImage.h in $prefix"

if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
out="$work/$arch"
rm -rf "$out"
mkdir -p "$out/bin"

warnings=(-std=c++17 -O2 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
          -Wnull-dereference -Werror)
"$host-g++-posix" "${warnings[@]}" -isystem "$prefix/include" -static -o "$out/bin/freeimage_formats.exe" \
  "$here/freeimage_formats.cpp" "$here/freeimage_formats_windows.cpp" || fail "the Windows build failed"
g++ "${warnings[@]}" -o "$out/freeimage_formats" "$here/freeimage_formats.cpp" "$here/freeimage_formats_linux.cpp" \
  -lfreeimage || fail "the Linux build failed"
cp "$prefix/bin/FreeImage.dll" "$out/bin/"

"$out/freeimage_formats" >"$out/linux.txt" || fail "the Linux listing failed"
grep -qx "count $expected_formats" "$out/linux.txt" ||
  fail "Debian's Linux library lists $(head -n 1 "$out/linux.txt"), not $expected_formats formats"

own_prefix=
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="$work/wine-$arch"
  own_prefix=1
fi
export WINEDEBUG=-all
# Started from another folder: the DLL must come from the program's own.
(cd "$work" && wine "$out/bin/freeimage_formats.exe") >"$out/windows.crlf" 2>"$out/wine.log" ||
  fail "the Windows listing failed under Wine (status $?)"
if [ -n "$own_prefix" ]; then
  wineserver -k 2>/dev/null || true
fi
tr -d '\r' <"$out/windows.crlf" >"$out/windows.txt"

if ! diff -u "$out/linux.txt" "$out/windows.txt" >"$out/diff.txt"; then
  cat "$out/diff.txt" >&2
  fail "FreeImage.dll for $arch lists other formats than Debian's Linux library"
fi
echo "freeimage_check: $arch: $expected_formats formats numbered as on Linux"
