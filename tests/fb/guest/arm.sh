# Sourced by run.sh for an ARM boot (arm64, armhf), once guest.conf is
# written: makes the pictures and the x86-64 build's answers to them (the
# references the guest's must equal byte for byte), copies the ARM
# programs' libraries from the cross-build chroot into the ARM tree,
# unpacks the ARM package when the tree has made one, and tells the
# guest's init what to bind.
case $boot in
  arm64) triple=aarch64-linux-gnu loader=/lib/ld-linux-aarch64.so.1 deb_arch=arm64 ;;
  armhf) triple=arm-linux-gnueabihf loader=/lib/ld-linux-armhf.so.3 deb_arch=armhf ;;
esac
source_dir=$(cd "$here/../../.." && pwd -P)
# A tree of the other ARM architecture, or not built, is no guest of this boot.
tool_machine=$(LC_ALL=C readelf -h "$guest_build/showimage/vantrel_showimage" 2>/dev/null |
  sed -n 's/^ *Machine: *//p')
case $boot:$tool_machine in
  arm64:AArch64 | armhf:ARM) ;;
  *) echo "$guest_build holds no $boot build (its tool's machine: ${tool_machine:-none})" >&2; exit 2 ;;
esac
command -v convert >/dev/null || { echo "ImageMagick's convert is missing" >&2; exit 77; }

# The test card in every format the suite makes with ImageMagick (the
# decoder's format tests): file name, then convert's options.
readonly arm_formats="card.png: card16.png:-depth_16 card.jpg: card.bmp:-define_bmp:format=bmp3
card.gif: card.tif: card16.tif:-depth_16 card.tga: card2.ppm: card.pgm: card.psd: card.pcx:
card.jp2: card.j2k: card.webp: card.sgi: card.ras: card.xpm: card.exr: card.hdr: card.pfm:
card.dds: card.pict: card.wbmp: card.iff: card.xbm:"
# vantrel_prepare's photos: a JPEG of 1920 x 1088, a lossy WebP wide enough
# for libwebp's worker thread, a 16-bit LZW TIFF whose strips libtiff grows
# by moving memory, and a deflated TIFF (libdeflate probes the processor).
readonly arm_photos="photo.jpg:1920x1088: photo.webp:1000x750:-quality_80
photo16.tif:1000x700:-depth_16_-compress_lzw photo-zip.tif:1000x700:-compress_zip"

pictures=$work/pictures
want=$work/want
mkdir -p "$pictures"
for entry in $arm_formats; do
  name=${entry%%:*}
  options=${entry#*:}
  # shellcheck disable=SC2086 # the options are words
  convert "$work/picture.ppm" ${options//_/ } "$pictures/$name" 2>/dev/null ||
    { echo "convert cannot write $name" >&2; exit 77; }
done
# A hostile file the suite makes with ImageMagick: a 16-bit PSD.
convert "$work/picture.ppm" -depth 16 "$pictures/hostile-deep.psd" 2>/dev/null ||
  { echo "convert cannot write hostile-deep.psd" >&2; exit 77; }
for entry in $arm_photos; do
  IFS=: read -r name size options <<<"$entry"
  # shellcheck disable=SC2086
  convert -seed 7 -size "$size" plasma:red-blue -attenuate 0.3 +noise Gaussian \
    ${options//_/ } "$pictures/$name" 2>/dev/null ||
    { echo "convert cannot write $name" >&2; exit 77; }
done
# The phone formats vantrel_prepare reads with its own libraries, each
# decoded on threads (libjxl's runner, libheif's decoders): JPEG XL, and
# HEIC and AVIF, which armhf does not read (docs/architectures.md).
phone=$work/phone-source.png
convert -seed 8 -size 1000x750 plasma:green-yellow "$phone" 2>/dev/null &&
  cjxl -d 1 "$phone" "$pictures/photo.jxl" >/dev/null 2>&1 &&
  heif-enc -q 80 -o "$pictures/photo-heif.heic" "$phone" >/dev/null 2>&1 &&
  avifenc "$phone" "$pictures/photo-heif.avif" >/dev/null 2>&1 ||
  { echo "the phone photos cannot be made (cjxl, heif-enc, avifenc)" >&2; exit 77; }

# What the x86-64 build makes of them.
source "$here/arm_runs.sh"
show_pictures "$build/showimage/vantrel_showimage" "$pictures" "$want"
prepare_photos "$build/prepare/vantrel_prepare" "$pictures" "$want"

# The package the tree made (cpack -G DEB), unpacked where the guest runs it.
package=$(ls "$guest_build"/vantrel-showimage_*_"$deb_arch".deb 2>/dev/null | tail -n 1 || true)
rm -rf "$work/package"
if [ -n "$package" ]; then
  dpkg-deb -x "$package" "$work/package"
fi

# The libraries of every program the guest runs, from the chroot, which
# sees the ARM tree alone.
unit_tests=("$guest_build/tests/frame/confined_decode_test" "$guest_build/tests/e2e/hostile_files_test")
programs=("$guest_build/showimage/vantrel_showimage" "$guest_build/prepare/vantrel_prepare"
  "$guest_build/displays/vantrel_displays" "$guest_build/tests/fb/fb_drive"
  "$guest_build/tests/fb/fb_guest_tool" "$guest_build/tests/fb/drm_guest_tool" "${unit_tests[@]}")
libraries=$guest_build/tests/fb/guest-libraries
# The probes' benchmark, where the tree builds the benchmarks.
probe_bench=$guest_build/bench/probe_answer
[ -x "$probe_bench" ] && programs+=("$probe_bench") || probe_bench=""
# The package's programs have the same libraries as the tree's.
if ! "$source_dir/scripts/cross_chroot" run "$guest_build" bash -s "$triple" "$libraries" \
  "${programs[@]}" <"$here/copy_libraries.sh"; then
  echo "the libraries cannot be copied from the cross-build chroot" >&2
  exit 77
fi

{
  printf 'LIBRARIES=%q\nTRIPLE=%q\nLOADER=%q\n' "$libraries" "$triple" "$loader"
  # The guest's own paths: the sources (its scenario script), the ARM tree,
  # the kernel's modules and this boot's files.
  printf 'BOUND=%q\n' "$source_dir $guest_build $cache $work"
  printf 'WORK=%q\nPREPARE=%q\nPACKAGE=%q\n' "$work" "$guest_build/prepare/vantrel_prepare" \
    "${package:+$work/package}"
  printf 'PROBE_BENCH=%q\nUNIT_TESTS=%q\n' "$probe_bench" "${unit_tests[*]}"
} >>"$results/guest.conf"
