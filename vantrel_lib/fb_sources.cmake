# Sources of the framebuffer display kind, included by this folder's CMakeLists.
set(VANTREL_FB_SOURCES fb_display.cpp)
