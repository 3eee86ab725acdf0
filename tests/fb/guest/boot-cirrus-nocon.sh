# Guest side of the boot whose text console is kept off the framebuffer from
# the start (fbcon=map:1): nothing else ever commits the DRM emulation's
# mode, so the screen shows the frame only if the tool's draw makes it.
# Then the emulated card driven as a drm: display.
source "$(dirname "$0")/guest_lib.sh" "$1"

load_modules cirrus
recorded_run scan -
screendump scan
displays_scenario displays -
# The card itself, named: its emulation will put the console back at exit.
run_tool emulated-card drm:/dev/dri/card0
