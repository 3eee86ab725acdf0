# Sources of the framebuffer display kind, included by this folder's CMakeLists:
# the device side, and the mode and pixel code it drives, which runs on
# memory buffers alone.
set(VANTREL_FB_SOURCES fb_display.cpp fb_mode.cpp fb_pixels.cpp)
