# Guest side of the cirrus DRM boot, framebuffer emulation off: an RGB565
# card that shows nothing of a write until the damage is flushed. Then a card
# in use, a connector that is not there, the diagnostics command beside a
# 640x480 virtual framebuffer and on a card without permission, and the
# default scan with a 480x272 framebuffer beside the card.
source "$(dirname "$0")/guest_lib.sh" "$1"

load_modules cirrus drm_kms_helper:fbdev_emulation=0
record_framebuffers loaded
drm_tool_scenario tool -
held_scenario held

while_held run_tool in-use drm:/dev/dri/card0
while_held displays_scenario in-use-displays -
run_tool connector-absent drm:/dev/dri/card0,connector=NOPE-1

load_modules vfb vfb_enable=1 mode_option=640x480M-16 videomemorysize="$(stat -c %s "$PATTERN")"
unbind_fbcon
displays_scenario displays -
displays_scenario displays-set "drm:/dev/dri/card0,connector=VGA-1;fb:/dev/fb0;png:/tmp/x.png"
chown 65534:65534 /dev/dri/card0
chmod 660 /dev/dri/card0
chmod 644 /dev/fb0
displays_scenario displays-permission - setpriv --bounding-set=-dac_override,-dac_read_search
chown 0:0 /dev/dri/card0
chmod 600 /dev/dri/card0 /dev/fb0

# With a framebuffer of the frame's size the scan offers it first.
set_mode fb0 480 272 16
drm_state fb-first-before
tool_scenario fb-first -
drm_state fb-first-after
displays_scenario fb-first-displays -
