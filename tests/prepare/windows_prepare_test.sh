#!/bin/sh
# The Windows vantrel_prepare under Wine writes, byte for byte, the file the
# Linux one writes from the same picture with the same options: the EXIF
# orientations (of JPEG's APP1, PNG's eXIf and WebP's EXIF chunks), every
# fit, rotation and dither, transparency, a 12-megapixel
# JPEG (decoded at a reduced size), a wide lossy WebP (read on libwebp's
# worker thread), a 16-bit PSD, a phone camera's 12-megapixel HEIC and AVIF
# (read by libheif.dll) and the other formats. The Linux command's
# own tests show that its output is right; this shows the Windows one's is
# the same. The pictures are made here with ImageMagick, exiftool, heif-enc
# and avifenc, which a Windows test program cannot start.
#   windows_prepare_test.sh LINUX_PREPARE WINE_RUN WINDOWS_PREPARE
# WINE_RUN runs a Windows program under Wine (the build's emulator).
set -eu
linux_prepare=$1 wine_run=$2 windows_prepare=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-winprepare-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# Wine sees the host's root as drive Z:.
dos() { printf 'Z:%s' "$1" | tr / '\\'; }

# Quarters of red, green, blue and white, so that every turn and mirror
# moves them; as JPEGs with an APP1 segment holding one Orientation tag.
convert -size 960x640 xc:red \( -size 960x640 xc:lime \) +append \
  \( -size 960x640 xc:blue -size 960x640 xc:white +append \) -append quarters.ppm
convert quarters.ppm -quality 95 quarters.jpg
for tag in 1 2 3 4 5 6 7 8; do
  {
    head -c 2 quarters.jpg
    printf '\377\341\000\042Exif\000\000II*\000\010\000\000\000\001\000\022\001\003\000\001\000\000\000'
    printf "\\$(printf %03o "$tag")"
    printf '\000\000\000\000\000\000\000'
    tail -c +3 quarters.jpg
  } >"o$tag.jpg"
done
convert -seed 7 -size 1000x700 plasma:fractal scene.png
convert -seed 3 -size 4000x3000 plasma:fractal -blur 0x8 -quality 90 photo.jpg
convert -seed 5 -size 480x272 plasma:fractal panel.png
convert scene.png -quality 90 -resize 1000x750! lossy.webp
convert -size 480x272 xc:none -fill red -draw 'rectangle 0,0 239,271' alpha.png
convert quarters.ppm -resize 480x272! -depth 16 deep.psd
convert scene.png scene.gif
convert scene.png -depth 8 -compress LZW scene.tif
convert scene.png BMP3:scene.bmp
convert -seed 3 -size 1008x756 plasma:fractal -resize '4032x3024!' PNG24:phone.png
heif-enc -q 75 -o phone.heic phone.png >/dev/null
avifenc -s 8 phone.png phone.avif >/dev/null
# The quarters, small, as a PNG and a lossless WebP tagged by exiftool.
convert quarters.ppm -resize 96x64! quarters-small.ppm
for tag in 1 2 3 4 5 6 7 8; do
  for container in png webp; do
    convert quarters-small.ppm -define webp:lossless=true "o$tag.$container"
    exiftool -q -overwrite_original "-Orientation#=$tag" "o$tag.$container"
  done
done

failed=0
# One run of each: NAME, the picture, then the options.
check() {
  name=$1 picture=$2
  shift 2
  if ! "$linux_prepare" "$@" "$picture" "$name.linux.png" 2>"$name.linux.err"; then
    echo "FAIL $name: the Linux command failed: $(cat "$name.linux.err")"
    failed=1
    return
  fi
  if ! "$wine_run" "$windows_prepare" "$@" "$(dos "$scratch/$picture")" \
    "$(dos "$scratch/$name.windows.png")" 2>"$name.windows.err"; then
    echo "FAIL $name: the Windows command failed: $(cat "$name.windows.err")"
    failed=1
  elif cmp -s "$name.linux.png" "$name.windows.png"; then
    echo "ok   $name: $(wc -c <"$name.windows.png") bytes alike"
  else
    echo "FAIL $name: the files differ: $(cmp "$name.linux.png" "$name.windows.png" 2>&1 | head -1)"
    failed=1
  fi
}

# Where a viewer sees each quarter once the picture is upright: top left,
# top right, bottom left, bottom right (R red, G green, B blue, W white).
upright() {
  case $1 in
    1) echo RGBW ;; 2) echo GRWB ;; 3) echo WBGR ;; 4) echo BWRG ;;
    5) echo RBGW ;; 6) echo BRWG ;; 7) echo WGBR ;; 8) echo GWRB ;;
  esac
}
# The colours a quarter of the way in from each corner, each channel taken
# as on or off (a JPEG's blue is 247), as letters.
corners() {
  convert "$1" -channel RGB -threshold 50% -format '%[pixel:p{120,68}] %[pixel:p{360,68}] %[pixel:p{120,204}] %[pixel:p{360,204}]' info: |
    sed 's/srgb(255,0,0)/R/g; s/srgb(0,255,0)/G/g; s/srgb(0,0,255)/B/g; s/srgb(255,255,255)/W/g; s/ //g'
}
for tag in 1 2 3 4 5 6 7 8; do
  for container in jpg png webp; do
    name="orientation-$container-$tag"
    check "$name" "o$tag.$container" --fit=stretch
    if [ -f "$name.windows.png" ] && [ "$(corners "$name.windows.png")" != "$(upright "$tag")" ]; then
      echo "FAIL $name: corners $(corners "$name.windows.png"), not $(upright "$tag")"
      failed=1
    fi
  done
done
check orientation-6-contain o6.jpg --background=ffffff
check contain scene.png --background=336699
check cover scene.png --fit=cover
check stretch scene.png --fit=stretch --dither=none
for degrees in 90 180 270; do
  check "rotate-$degrees" scene.png "--rotate=$degrees"
done
check photo photo.jpg
check panel panel.png
check lossy-webp lossy.webp
check transparency alpha.png --background=0000ff
check psd deep.psd
check gif scene.gif
check tiff scene.tif --fit=cover
check bmp scene.bmp
check heic phone.heic
check avif phone.avif
exit "$failed"
