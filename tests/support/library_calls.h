// The device library's calls as its tests make them, on the caller's record
// storage. The test executable links the library itself.
#pragma once

#include <cstdint>

#include "vantrel_lib.h"

// What ConfigureAndOpen answers when the configure is refused: no answer
// of the open.
constexpr std::int32_t kNotConfigured = -100;

// Fills `record` for display `index` and opens it; answers the open.
std::int32_t ConfigureAndOpen(DisplayConfiguration& record, std::int32_t index = 0);

// The tool's whole sequence on display 0 with `frame`; answers the draw.
std::int32_t DrawOnce(const void* frame);
