// The picture the decoder hands over for reduction to the panel's colours:
// the frame's 480 x 272 pixels, top row first, 4 bytes a pixel (red, green,
// blue, then a byte that is always 255), in a block the decoder shares.
#pragma once

#include <cstddef>

#include "frame_layout.h"

constexpr std::size_t kPreparedPixelBytes = 4;
constexpr std::size_t kPreparedRowBytes = kFrameWidth * kPreparedPixelBytes;  // 1920
constexpr std::size_t kPreparedBytes = kPreparedRowBytes * kFrameHeight;      // 522240
constexpr unsigned char kOpaque = 255;

static_assert(kPreparedBytes == 522240);
