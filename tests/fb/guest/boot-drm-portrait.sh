# Guest side of the portrait virtio-gpu boot, framebuffer emulation off: a
# card whose one connector lists 272x480, driven only by an entry that turns
# the frame to fit; the default scan and an unturned entry leave it alone.
source "$(dirname "$0")/guest_lib.sh" "$1"

load_modules virtio_gpu drm_kms_helper:fbdev_emulation=0
record_framebuffers loaded
displays_scenario displays -
displays_scenario displays-90 "drm:/dev/dri/card0,rotate=90"
run_tool unturned drm:/dev/dri/card0
run_tool scan -
held_scenario held-90 "drm:/dev/dri/card0,rotate=90"
