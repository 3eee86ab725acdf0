# Guest side of an ARM boot (arm64, armhf; run.sh with arm.sh): the ARM
# build on its own architecture's kernel, everything in one boot. It only
# records; the host compares with the x86-64 build's answers
# (boot-arm.checks).
source "$(dirname "$0")/guest_lib.sh" "$1"
export TMPDIR=/tmp

source "$(dirname "$0")/arm_runs.sh"

# The tool on the test card in every format and on a hostile file, and
# vantrel_prepare on each photo, as the x86-64 build ran them.
log "scenario frames"
show_pictures "$TOOL" "$WORK/pictures" "$results"
log "scenario prepare"
prepare_photos "$PREPARE" "$WORK/pictures" "$results"

# What the answer to the codecs' probes costs, where the tree built its
# benchmark: a figure for the log, never a verdict.
if [ -n "$PROBE_BENCH" ]; then
  log "benchmark probe_answer"
  # The photos FreeImage reads, whose codecs probe (or, the LZW TIFF, not).
  for picture in "$WORK"/pictures/photo.jpg "$WORK"/pictures/photo.webp "$WORK"/pictures/photo*.tif; do
    # Only the figures: the codecs' warnings go nowhere.
    "$PROBE_BENCH" "$picture" 5 >>"$results/probe-answer.txt" 2>/dev/null
  done
fi
# The kernel's line for every process its seccomp filter ended so far: none
# of the decodes above may have been.
dmesg | grep 'type=1326' >"$results/decode-kills.log"

# The package's own tool and library, unpacked, on the PNG.
if [ -n "$PACKAGE" ]; then
  log "scenario package"
  VANTREL_DISPLAYS="raw:$results/package.raw" "$PACKAGE/usr/bin/vantrel_showimage" \
    "$WORK/pictures/card.png" >"$results/package.out" 2>&1
  echo $? >"$results/package.status"
  VANTREL_DISPLAYS="raw:/tmp/x.raw" "$PACKAGE/usr/bin/vantrel_displays" >"$results/package-displays.out" 2>&1
  echo $? >"$results/package-displays.status"
fi

# The breach attempts and this architecture's call table
# (confined_decode_test), and the hostile files (hostile_files_test).
for test in $UNIT_TESTS; do
  name=${test##*/}
  log "scenario $name"
  "$test" >"$results/$name.out" 2>&1
  echo $? >"$results/$name.status"
done

# The card: its framebuffer emulation (fb:) and the card itself (drm:),
# each checked on qemu's screendump, and the default scan as the
# diagnostics command sees it.
load_modules virtio_gpu
unbind_fbcon
log "scenario fb"
recorded_run fb fb:/dev/fb0
screendump fb
displays_scenario displays -
held_scenario held drm:/dev/dri/card0
log "done"
