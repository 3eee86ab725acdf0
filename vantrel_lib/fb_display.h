// Framebuffer displays (/dev/fbN, "fb:PATH") and the default scan that
// offers them when VANTREL_DISPLAYS is unset.
#pragma once

#include <vector>

#include "display_kind.h"

// Every framebuffer device whose visible mode is exactly the frame's size
// and drivable, in device order.
std::vector<DisplayEntry> ScanFramebufferDisplays();
