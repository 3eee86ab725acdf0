# Guest side of the bochs display boot, framebuffer emulation off: a card
# whose driver takes no RGB565 framebuffer and needs no damage flush.
source "$(dirname "$0")/guest_lib.sh" "$1"

load_modules bochs drm_kms_helper:fbdev_emulation=0
record_framebuffers loaded
drm_tool_scenario tool -
held_scenario held
