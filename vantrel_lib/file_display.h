// What the file displays (png, raw) share.
#pragma once

#include <cstdint>
#include <string>

#include "display_kind.h"

// A file holds one frame, so 0 is the only frame start address it takes.
bool SetFileFrameStart(DisplayState& display, std::int32_t address, std::string& reason);
