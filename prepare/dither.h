// Reduces the prepared 8-bit picture to the frame's 5-6-5 words, choosing
// for each pixel a colour the panel has exactly: each channel's level is
// the one whose widened value (its top bits repeated below it, as the png:
// display and FreeImage widen them) is nearest, so that the widened frame
// read back gives the same words.
#pragma once

#include <cstdint>

enum class DitherMode {
  // Error diffusion over the gamma-encoded values, alternate rows right to
  // left: a gradient's local average stays the picture's.
  FloydSteinberg,
  None,  // each pixel on its own nearest colour
};

// Reads kPreparedBytes at `picture` and writes kFrameBytes at `frame`.
void ReduceTo565(const std::uint8_t* picture, DitherMode mode, std::uint8_t* frame);

// The 8-bit value a channel level of `bits` bits (5 or 6) is widened to.
int WidenedLevel(int level, int bits);
