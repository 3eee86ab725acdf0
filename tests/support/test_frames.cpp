/*
 * Packs and unpacks 5-6-5 words and builds whole frames of them, with FramePixelOffset placing
 * each pixel for reading and writing alike.
 */
#include "test_frames.h"

#include <algorithm>
#include <random>

#include "frame_layout.h"

std::uint16_t To565(Rgb c) {
  return static_cast<std::uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

unsigned Red565(std::uint16_t word) { return static_cast<unsigned>(word >> 11); }
unsigned Green565(std::uint16_t word) { return static_cast<unsigned>(word >> 5) & 0x3fu; }
unsigned Blue565(std::uint16_t word) { return word & 0x1fu; }

// The second shift fills the freed low bits, so full scale stays full: 5-bit 31 gives 248 | 7 =
// 255, and 20 gives 160 | 5 = 165. It needs bits from 4 to 8, or a shift count turns negative.
std::uint8_t Widen(unsigned value, int bits) {
  return static_cast<std::uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

Rgb Widen565(std::uint16_t word) {
  return Rgb{Widen(Red565(word), 5), Widen(Green565(word), 6), Widen(Blue565(word), 5)};
}

std::uint16_t WordAt(const std::vector<std::uint8_t>& frame, int x, int y) {
  const std::size_t at = FramePixelOffset(x, y);
  return static_cast<std::uint16_t>(frame[at] | frame[at + 1] << 8);
}

std::vector<std::uint8_t> MakeFrame(const std::function<std::uint16_t(int x, int y)>& colour,
                                    std::uint8_t tail) {
  // Filled with tail first; the loops then overwrite the pixels alone.
  std::vector<std::uint8_t> frame(kFrameBufferBytes, tail);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const std::uint16_t word = colour(x, y);
      const std::size_t at = FramePixelOffset(x, y);
      frame[at] = static_cast<std::uint8_t>(word & 0xff);
      frame[at + 1] = static_cast<std::uint8_t>(word >> 8);
    }
  }
  return frame;
}

std::vector<std::uint8_t> RandomFrame(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> frame(kFrameBufferBytes);
  // The standard fixes mt19937's sequence, so a seed gives the same bytes on each platform.
  std::generate(frame.begin(), frame.end(), [&] { return static_cast<std::uint8_t>(random()); });
  return frame;
}
