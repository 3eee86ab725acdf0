# Guest side of the virtio-gpu boot, framebuffer emulation off: a card
# without 16-bit dumb buffers.
source "$(dirname "$0")/guest_lib.sh" "$1"

load_modules virtio_gpu drm_kms_helper:fbdev_emulation=0
record_framebuffers loaded
drm_tool_scenario tool -
held_scenario held
