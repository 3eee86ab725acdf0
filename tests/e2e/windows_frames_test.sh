#!/bin/sh
# The Windows tool under Wine draws, byte for byte, the frame the Linux tool
# draws from the same picture file, in every format the display's users
# bring (both on a raw: display; the png: display's file too for the test
# card). The pictures are made here with ImageMagick, so neither build's
# FreeImage judges its own input: a fractal of smooth shades (fixed seed),
# which lossy codecs cannot code exactly, in each format.
#   windows_frames_test.sh LINUX_TOOL WINE_RUN WINDOWS_TOOL TESTCARD
# WINE_RUN runs a Windows program under Wine (the build's emulator).
set -eu
linux_tool=$1 wine_run=$2 windows_tool=$3 testcard=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-winframes-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Wine sees the host's root as drive Z:.
dos() { printf 'Z:%s' "$1" | tr / '\\'; }

cp "$testcard" "$scratch/card.png"
scene=$scratch/scene.png
convert -seed 7 -size 480x272 plasma:fractal "$scene"
convert "$scene" "BMP3:$scratch/scene.bmp"
convert "$scene" "$scratch/scene.gif"
convert "$scene" -compress None "$scratch/scene.tif"
convert "$scene" -compress LZW "$scratch/scene-lzw.tif"
convert "$scene" -quality 85 "$scratch/scene.jpg"
convert "$scene" -define webp:lossless=true "$scratch/scene.webp"
convert "$scene" -quality 80 "$scratch/scene-lossy.webp"
convert "$scene" "$scratch/scene.jp2"

failed=0
for picture in card.png scene.png scene.bmp scene.gif scene.tif scene-lzw.tif scene.jpg \
  scene.webp scene-lossy.webp scene.jp2; do
  if ! VANTREL_DISPLAYS="raw:$scratch/$picture.linux.raw" "$linux_tool" "$scratch/$picture" \
    >"$scratch/$picture.linux.out"; then
    echo "FAIL $picture: the Linux tool failed: $(cat "$scratch/$picture.linux.out")"
    failed=1
    continue
  fi
  if ! VANTREL_DISPLAYS="raw:$(dos "$scratch/$picture.windows.raw")" \
    "$wine_run" "$windows_tool" "$(dos "$scratch/$picture")" >"$scratch/$picture.windows.out"; then
    echo "FAIL $picture: the Windows tool failed: $(cat "$scratch/$picture.windows.out")"
    failed=1
    continue
  fi
  if [ "$(cat "$scratch/$picture.windows.out")" != "$(printf 'Showing file: %s\r' "$(dos "$scratch/$picture")")" ]; then
    echo "FAIL $picture: the Windows tool said: $(od -c "$scratch/$picture.windows.out" | head -5)"
    failed=1
  elif cmp -s "$scratch/$picture.linux.raw" "$scratch/$picture.windows.raw"; then
    echo "ok   $picture: $(wc -c <"$scratch/$picture.windows.raw") bytes alike"
  else
    echo "FAIL $picture: the frames differ: $(cmp "$scratch/$picture.linux.raw" "$scratch/$picture.windows.raw" 2>&1 | head -1)"
    failed=1
  fi
done

# The png: display's file, as a user of either system gets it.
VANTREL_DISPLAYS="png:$scratch/linux.png" "$linux_tool" "$scratch/card.png" >/dev/null
VANTREL_DISPLAYS="png:$(dos "$scratch/windows.png")" \
  "$wine_run" "$windows_tool" "$(dos "$scratch/card.png")" >/dev/null
if cmp -s "$scratch/linux.png" "$scratch/windows.png"; then
  echo "ok   png: display: the files are alike"
else
  echo "FAIL png: display: $(cmp "$scratch/linux.png" "$scratch/windows.png" 2>&1 | head -1)"
  failed=1
fi
exit "$failed"
