// Turns one frame into an 8-bit RGB PNG in memory, turned for a display
// mounted turned: each 5-6-5 channel is widened to 8 bits by repeating its
// high bits, so that full intensity stays 255 and black stays 0.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_rotation.h"

// How libpng compresses: zlib level and strategy, and the row filters it
// may choose from (PNG_FILTER_* flags).
struct PngSettings {
  int level;
  int strategy;
  int filters;
};

// The setting the PNG display draws with: stored deflate blocks, no filter.
// Any compression costs zlib 10 ms or more on a picture with detail, a large
// part of a whole run; bench/bench_png_draw.cpp has the measurements.
constexpr PngSettings kPngDrawSettings = {Z_NO_COMPRESSION, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE};

// Widens `pixels` 5-6-5 words (low byte first), the first at `words` and
// each next one `step` bytes on, to 3 bytes each (R, G, B).
void WidenPixels565(const std::uint8_t* words, std::ptrdiff_t step, int pixels, std::uint8_t* rgb);

// Replaces `png` with the PNG file of the first kFrameBytes bytes of
// `frame`, turned by `rotation` (a 272x480 picture for Deg90 and Deg270).
// False, with a one-line `reason`, when libpng fails.
bool EncodeFramePng(const std::uint8_t* frame, Rotation rotation, const PngSettings& settings,
                    std::vector<std::uint8_t>& png, std::string& reason);
