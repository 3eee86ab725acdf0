// Reads a framebuffer's reported mode into what drawing needs and decides
// whether the library can drive it: pure functions of the kernel's records.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fb_pixels.h"

// The default scan takes panels of exactly the frame's size; a display named
// in VANTREL_DISPLAYS may be larger and shows the frame at its top-left.
enum class FbSizeRule { Exactly, AtLeast };

struct FbMode {
  FbPixelFormat format;
  FbPlacement visible;  // the visible area's top-left, where address 0 draws
  unsigned xres = 0, yres = 0;
  unsigned yres_virtual = 0;
  unsigned ypanstep = 0;  // 0: the device cannot pan vertically
  std::size_t memory_bytes = 0;
};

// False when the library cannot drive the mode; `reason` then says why.
bool FbReadMode(const fb_var_screeninfo& var, const fb_fix_screeninfo& fix, FbSizeRule rule,
                FbMode& mode, std::string& reason);

// The top row of the buffer a frame start address selects: 0 is the visible
// area as found; any other value is the byte offset of a row of the virtual
// screen that a visible area can be panned to. False (with a reason) when
// the address selects no such row.
bool FbFrameStartRow(const FbMode& mode, std::int32_t address, unsigned& row, std::string& reason);
