#!/usr/bin/env bash
# Checks that a Windows FreeImage.dll registers the formats of Debian's Linux
# libfreeimage under the same numbers, names, descriptions and extensions,
# and decodes the same 5-6-5 pixels from the test card saved in each codec
# the DLL links (PNG, BMP, GIF, TIFF uncompressed/LZW/deflate/JPEG, JPEG,
# WebP lossless and lossy, JPEG 2000 file and codestream):
#   tests/windows/freeimage_check.sh PREFIX win64|win32 [WORK_DIR]
# PREFIX is what scripts/windows_deps printed. It builds freeimage_formats
# twice, for Windows (static, beside a copy of the DLL) and for Linux, makes
# the pictures with ImageMagick, runs the Windows program under Wine and
# compares the listings. The Windows program runs through $VANTREL_WINE_RUN
# when set (a build tree's emulator, with its own prefix and server), else
# under wine in $WINEPREFIX when set, else in a prefix of its own inside
# WORK_DIR (a temporary folder by default). Exits 0 on a match.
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

# The pictures, from one source: which pixels they hold matters less than
# that both libraries decode every codec alike.
command -v convert >/dev/null || fail "ImageMagick's convert is missing (package imagemagick)"
card="$here/../../samples/testcard.png"
pictures=(card.png card.bmp card.gif card-none.tif card-lzw.tif card-zip.tif card-jpeg.tif card.jpg
          card-lossless.webp card-lossy.webp card.jp2 card.j2k)
mkdir -p "$out/pictures"
for picture in "${pictures[@]}"; do
  options=() target=$picture
  case "$picture" in
    # The classic BMP header that every BMP reader knows.
    *.bmp) target=BMP3:$picture ;;
    *-none.tif) options=(-compress None) ;;
    *-lzw.tif) options=(-compress LZW) ;;
    *-zip.tif) options=(-compress Zip) ;;
    *-jpeg.tif) options=(-compress JPEG) ;;
    *-lossless.webp) options=(-define webp:lossless=true) ;;
    *-lossy.webp) options=(-quality 80) ;;
  esac
  (cd "$out/pictures" && convert "$card" "${options[@]}" "$target") || fail "ImageMagick could not write $picture"
done

(cd "$out/pictures" && "$out/freeimage_formats" "${pictures[@]}") >"$out/linux.txt" 2>"$out/linux.log" ||
  fail "the Linux listing failed"
grep -qx "count $expected_formats" "$out/linux.txt" ||
  fail "Debian's Linux library lists $(head -n 1 "$out/linux.txt"), not $expected_formats formats"

own_prefix=
wine_run=(wine)
if [ -n "${VANTREL_WINE_RUN:-}" ]; then
  wine_run=("$VANTREL_WINE_RUN")
elif [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="$work/wine-$arch"
  own_prefix=1
fi
export WINEDEBUG=-all
# Started from the pictures' folder: the DLL must come from the program's own.
(cd "$out/pictures" && "${wine_run[@]}" "$out/bin/freeimage_formats.exe" "${pictures[@]}") \
  >"$out/windows.crlf" 2>"$out/wine.log" ||
  fail "the Windows listing failed under Wine (status $?)"
if [ -n "$own_prefix" ]; then
  wineserver -k 2>/dev/null || true
fi
tr -d '\r' <"$out/windows.crlf" >"$out/windows.txt"

if ! diff -u "$out/linux.txt" "$out/windows.txt" >"$out/diff.txt"; then
  cat "$out/diff.txt" >&2
  fail "FreeImage.dll for $arch lists or decodes otherwise than Debian's Linux library"
fi
if grep -q -e 'not loaded$' -e 'not converted$' "$out/linux.txt"; then
  fail "a picture did not decode: $(grep -e 'not loaded$' -e 'not converted$' "$out/linux.txt" | head -n 1)"
fi
echo "freeimage_check: $arch: $expected_formats formats numbered as on Linux, ${#pictures[@]} pictures decoded alike"
