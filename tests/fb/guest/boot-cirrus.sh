# Guest side of the RGB565 panel boot: the cirrus DRM driver drives the
# emulated card at 480x272 (video=480x272M-16). With no VANTREL_DISPLAYS set
# the tool must find the panel and show the picture on the emulated glass.
source "$(dirname "$0")/guest_lib.sh" "$1"

load_modules cirrus
unbind_fbcon
recorded_run scan -
screendump scan
