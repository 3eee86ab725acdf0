// Reads a framebuffer's reported mode into what drawing needs and decides
// whether the library can drive it: pure functions of the kernel's records.
#pragma once

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fb_pixels.h"

// The default scan takes panels of exactly the frame's size, unturned; a
// display named in VANTREL_DISPLAYS may be larger than the turned frame and
// shows it at the viewer's top-left corner.
enum class FbSizeRule { Exactly, AtLeast };

struct FbMode {
  FbPixelFormat format;
  FbPlacement visible;  // the visible area's top-left, where address 0 draws
  Rotation rotation = Rotation::Deg0;
  unsigned xres = 0, yres = 0;
  unsigned yres_virtual = 0;
  unsigned ypanstep = 0;  // 0: the device cannot pan vertically
  std::size_t memory_bytes = 0;
};

// False when the library cannot drive the mode with the frame turned by
// `rotation`; `reason` then says why.
bool FbReadMode(const fb_var_screeninfo& var, const fb_fix_screeninfo& fix, FbSizeRule rule,
                Rotation rotation, FbMode& mode, std::string& reason);

// Where a draw puts the turned frame when the visible area's top row is
// `row`: in the corner of the visible area that the viewer sees as top-left
// (the device's bottom-left for Deg90, bottom-right for Deg180, top-right
// for Deg270), so a larger turned panel shows the picture where an unturned
// one would.
FbPlacement FbFramePlacement(const FbMode& mode, unsigned row);

// The top row of the buffer a frame start address selects: 0 is the visible
// area as found; any other value is the byte offset of a row of the virtual
// screen that a visible area can be panned to. False (with a reason) when
// the address selects no such row.
bool FbFrameStartRow(const FbMode& mode, std::int32_t address, unsigned& row, std::string& reason);
