#!/usr/bin/env bash
# Checks a Windows zip as a user gets it:
#   tests/windows/zip_check.sh ZIP win64|win32 [LINUX_TOOL PICTURE]
#   tests/windows/zip_check.sh --make BUILD_DIR win64|win32 [LINUX_TOOL PICTURE]
# (the second form first makes the zip with cpack in the Windows build tree)
# - the files at its top are exactly the tool, its decoder, vantrel_prepare,
#   vantrel_displays, FreeImage.dll, libheif.dll, libexif.dll and README-windows.txt; the
#   stand-in library is only in stand-in/; everything else is a licence text
#   in licenses/, with the project's licence and the Debian copyright file of
#   FreeImage and of each codec inside it, and of libheif (with libde265 and
#   dav1d) and libexif;
# - every executable and DLL is for the zip's architecture and imports no
#   DLL that Windows lacks (no compiler runtime, zlib, libpng or FreeImage:
#   the decoder loads FreeImage at run time, and only it);
# - the README has CR LF line ends only and no placeholder left;
# - with LINUX_TOOL and PICTURE: unzipped into a fresh Wine prefix, with the
#   stand-in copied beside the tool, the tool shows PICTURE on a png: display
#   and the PNG is byte for byte the one the Linux tool writes; the unzipped
#   vantrel_prepare prepares PICTURE and the tool shows what it wrote.
# Exits 0 when all hold.
set -euo pipefail

usage="usage: zip_check.sh ZIP|--make BUILD_DIR win64|win32 [LINUX_TOOL PICTURE]"
make_in=''
zip=''
if [ "${1:-}" = --make ]; then
  make_in=${2:?$usage}
  shift 2
else
  zip=${1:?$usage}
  shift
fi
arch=${1:?$usage}
shift
linux_tool=${1:-}
picture=${2:-}

fail() {
  echo "zip_check: $*" >&2
  exit 1
}

case "$arch" in
  win64) host=x86_64-w64-mingw32 format=pei-x86-64 ;;
  win32) host=i686-w64-mingw32 format=pei-i386 ;;
  *) fail "$usage" ;;
esac
[ -z "$linux_tool" ] || [ -n "$picture" ] || fail "$usage"
# Absolute, since the checks run inside the unpacked zip.
if [ -n "$linux_tool" ]; then
  linux_tool=$(realpath "$linux_tool") || fail "no Linux tool $linux_tool"
  picture=$(realpath "$picture") || fail "no picture $picture"
fi

work=$(mktemp -d)
own_wine=
cleanup() {
  if [ -n "$own_wine" ]; then
    wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ -n "$make_in" ]; then
  cpack -G ZIP --config "$make_in/CPackConfig.cmake" -B "$work/made" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed in $make_in"; }
  made=("$work/made"/vantrel-showimage-*-"$arch".zip)
  [ -f "${made[0]}" ] || fail "cpack made no vantrel-showimage-*-$arch.zip in $make_in"
  zip=${made[0]}
fi
[ -f "$zip" ] || fail "no zip $zip"
zip=$(realpath "$zip")

# --- Contents ---------------------------------------------------------------

top_files=(FreeImage.dll README-windows.txt libexif.dll libheif.dll vantrel_decoder.exe
           vantrel_displays.exe vantrel_prepare.exe vantrel_showimage.exe)
licence_files=(licenses/vantrel_showimage/LICENSE)
for package in FreeImage libpng libjpeg-turbo libtiff libwebp openjpeg imath libde265 dav1d libheif libexif zlib \
  mingw-w64-runtime gcc-runtime; do
  licence_files+=("licenses/$package/copyright")
done

# File names only: folders appear as the files in them.
cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort >"$work/listing" || fail "cannot list $zip"
grep -v '^licenses/' "$work/listing" >"$work/outside" || true
printf '%s\n' "${top_files[@]}" stand-in/VANTREL_lib.dll | LC_ALL=C sort >"$work/expected"
if ! diff -u "$work/expected" "$work/outside" >"$work/diff"; then
  cat "$work/diff" >&2
  fail "$zip holds other files outside licenses/ than expected"
fi
for file in "${licence_files[@]}"; do
  grep -qx "$file" "$work/listing" || fail "$zip lacks $file"
done

mkdir -p "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
cd "$work/unzipped"

# --- Binaries ---------------------------------------------------------------

# DLLs that only a build machine has; Windows has every other one the
# binaries may name.
not_on_windows='^(lib.*|zlib1|FreeImage)\.dll$'
for binary in *.exe *.dll stand-in/*.dll; do
  header=$("$host-objdump" -f "$binary" 2>/dev/null) || fail "$binary is no $format binary"
  grep -q "file format $format" <<<"$header" || fail "$binary is not $format: $(grep -o 'file format.*' <<<"$header")"
  "$host-objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p' >"$work/imports"
  if [ "$binary" = vantrel_showimage.exe ]; then
    grep -qx VANTREL_lib.dll "$work/imports" || fail "vantrel_showimage.exe does not link VANTREL_lib.dll"
  fi
  if grep -E -i "$not_on_windows" "$work/imports" | grep -v -x -e VANTREL_lib.dll >"$work/foreign"; then
    fail "$binary imports $(tr '\n' ' ' <"$work/foreign")"
  fi
done

# --- README -----------------------------------------------------------------

readme=README-windows.txt
[ -s "$readme" ] || fail "the README is empty"
# A line end without CR, a CR not ending a line, or a last line with no end.
if grep -q -v $'\r$' "$readme" || [ "$(tr -cd '\r' <"$readme" | wc -c)" != "$(tr -cd '\n' <"$readme" | wc -c)" ] ||
   [ "$(tail -c 2 "$readme" | od -An -c | tr -d ' ')" != '\r\n' ]; then
  fail "the README's line ends are not all CR LF"
fi
if grep -q '@[A-Z_]*@' "$readme"; then
  fail "the README still holds a placeholder: $(grep -o '@[A-Z_]*@' "$readme" | head -n 1)"
fi

# --- A run of the unzipped tool --------------------------------------------

if [ -n "$linux_tool" ]; then
  VANTREL_DISPLAYS="png:$work/linux.png" "$linux_tool" "$picture" >"$work/linux.out" ||
    fail "the Linux tool failed on $picture"
  # A fresh prefix, as a new user's.
  export WINEPREFIX="$work/wine" WINEDEBUG=-all
  own_wine=1
  cp stand-in/VANTREL_lib.dll .
  windows_png="Z:${work//\//\\}\\windows.png"
  windows_picture="Z:${picture//\//\\}"
  VANTREL_DISPLAYS="png:$windows_png" wine ./vantrel_showimage.exe "$windows_picture" >"$work/windows.out" \
    2>"$work/wine.log" || fail "the unzipped tool failed under Wine (status $?)"
  [ -f "$work/windows.png" ] || fail "the unzipped tool wrote no picture"
  cmp "$work/linux.png" "$work/windows.png" || fail "the unzipped tool's picture differs from the Linux tool's"
  echo "zip_check: the unzipped tool shows $(basename "$picture") as the Linux tool does"
  # vantrel_prepare finds the same decoder beside itself, and the tool
  # shows what it wrote.
  wine ./vantrel_prepare.exe "$windows_picture" "Z:${work//\//\\}\\prepared.png" 2>>"$work/wine.log" ||
    fail "the unzipped vantrel_prepare failed under Wine (status $?)"
  VANTREL_DISPLAYS="png:$windows_png" wine ./vantrel_showimage.exe "Z:${work//\//\\}\\prepared.png" \
    >"$work/prepared.out" 2>>"$work/wine.log" || fail "the unzipped tool did not show vantrel_prepare's picture"
  echo "zip_check: the unzipped vantrel_prepare prepares $(basename "$picture") for the tool"
fi
echo "zip_check: $(basename "$zip") holds what a $arch user needs"
