// Turns one frame into an 8-bit RGB PNG in memory: each 5-6-5 channel is
// widened to 8 bits by repeating its high bits, so that full intensity stays
// 255 and black stays 0.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How libpng compresses: zlib level and strategy, and the row filters it
// may choose from (PNG_FILTER_* flags).
struct PngSettings {
  int level;
  int strategy;
  int filters;
};

// The setting the PNG display draws with, chosen with bench/bench_png_draw
// (encode only, one core of a 16-core x86-64 build machine under load):
//                          random          photo-like      flat
//   stored, no filter      1.4 ms 393 KB   1.6 ms 393 KB   1.5 ms 393 KB
//   Z_RLE, sub             9-15 ms 333 KB  9-15 ms 160 KB  3 ms 1.3 KB
//   Z_RLE, no filter       10-12 ms 304 KB 8-12 ms 289 KB  7-10 ms 66 KB
//   Huffman only, sub      13 ms 333 KB    13 ms 159 KB    11 ms 50 KB
//   level 1, no filter     23 ms 307 KB    11-12 ms 160 KB 2-3 ms 2.4 KB
//   level 1, adaptive      28-35 ms 327 KB 15-23 ms 198 KB 5-7 ms 2.4 KB
//   level 6, sub           28 ms 334 KB    63 ms 121 KB    5 ms 1 KB
// A whole run of the tool takes 15-35 ms, and any compression at all costs
// zlib 10 ms or more on a picture with detail: stored blocks keep a draw
// within a few percent of a run, at 393 KB a frame, which a virtual display
// on a disk can afford.
constexpr PngSettings kPngDrawSettings = {Z_NO_COMPRESSION, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE};

// Widens `pixels` 5-6-5 words (low byte first) to 3 bytes each (R, G, B).
void WidenRow565(const std::uint8_t* words, int pixels, std::uint8_t* rgb);

// Replaces `png` with the PNG file of the first kFrameBytes bytes of
// `frame`. False, with a one-line `reason`, when libpng fails.
bool EncodeFramePng(const std::uint8_t* frame, const PngSettings& settings,
                    std::vector<std::uint8_t>& png, std::string& reason);
