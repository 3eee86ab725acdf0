# Guest side of the virtual framebuffer boot: the kernel's vfb module, whose
# 16-bit mode is BGR565 and whose 32-bit mode is XBGR8888, set to one mode
# after another. No other framebuffer exists in this guest.
source "$(dirname "$0")/guest_lib.sh" "$1"

load_modules vfb vfb_enable=1 mode_option=480x272M-16 videomemorysize="$(stat -c %s "$PATTERN")"
unbind_fbcon
record_mode fb0 loaded

tool_scenario bgr565 fb:/dev/fb0
decoder_holdings
set_mode fb0 480 272 16 512 300 16 10
tool_scenario padded-scan -
set_mode fb0 480 272 32
tool_scenario xbgr8888 fb:/dev/fb0
set_mode fb0 640 480 16
tool_scenario larger fb:/dev/fb0
tool_scenario larger-scan -
set_mode fb0 480 272 8
tool_scenario depth8 fb:/dev/fb0
tool_scenario depth8-scan -
set_mode fb0 320 240 16
tool_scenario smaller fb:/dev/fb0
tool_scenario smaller-scan -
# A portrait panel: driven when its entry turns the frame to fit, never by
# the default scan or an unturned entry.
set_mode fb0 272 480 16
tool_scenario portrait-90 fb:/dev/fb0,rotate=90
tool_scenario portrait-unturned fb:/dev/fb0
tool_scenario portrait-scan -

# A device that belongs to another user and group, opened without root's
# power to override file permissions: as for a user outside the video group.
set_mode fb0 480 272 16
chown 65534:65534 /dev/fb0
chmod 660 /dev/fb0
tool_scenario permission fb:/dev/fb0 setpriv --bounding-set=-dac_override,-dac_read_search
chown 0:0 /dev/fb0
chmod 600 /dev/fb0

# A second buffer below the visible one: frame start addresses that are not
# row-aligned or leave the virtual screen are refused, the good one pans.
set_mode fb0 480 272 16 480 544
fill fb0
dump fb0 pan-before
VANTREL_DISPLAYS=fb:/dev/fb0 "$DRIVE" "$FRAME" 961 522240 261120 >"$results/pan.out" 2>"$results/pan.err"
echo $? >"$results/pan.status"
dump fb0 pan-after
record_mode fb0 pan-after
