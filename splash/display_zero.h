// Display 0 as the tool picks it (the first entry of VANTREL_DISPLAYS, or
// of the default scan), as the device that shows it.
#pragma once

#include <sys/types.h>

#include <string>

struct DisplayZero {
  dev_t node = 0;            // the device number of its node
  bool framebuffer = false;  // a framebuffer; otherwise a DRM card
};

// False when display 0 is no device (a png: or raw: file) or there is none.
bool FindDisplayZero(DisplayZero& display);

// N of the /dev/fbN that shows display 0: the framebuffer itself, or a
// card's framebuffer emulation (the framebuffer on the same hardware); -1
// for a card without one.
int FramebufferOf(const DisplayZero& display);

// The device's folder in sysfs ("/sys/devices/.../graphics/fb0"), or empty.
std::string SysfsPathOf(const DisplayZero& display);
