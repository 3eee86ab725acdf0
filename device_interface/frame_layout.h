// The display's frame layout, agreed between the tool and the device library:
// 272 rows of 480 pixels, 16-bit 5-6-5 words stored low byte first, top row
// first, rows packed without gaps, in a block with 1024 spare bytes behind it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kFrameWidth = 480;
constexpr int kFrameHeight = 272;
constexpr std::size_t kFramePixelBytes = 2;
constexpr std::size_t kFrameRowBytes = kFrameWidth * kFramePixelBytes;  // 960
constexpr std::size_t kFrameBytes = kFrameRowBytes * kFrameHeight;      // 261120
constexpr std::size_t kFrameBufferBytes = std::size_t{256} * 1024;      // 262144

// Where pixel (x, y) of a frame starts, counted from the frame's first byte.
constexpr std::size_t FramePixelOffset(int x, int y) {
  return static_cast<std::size_t>(y) * kFrameRowBytes +
         static_cast<std::size_t>(x) * kFramePixelBytes;
}

// The 5-6-5 word of the pixel that starts at `pixel` (low byte first).
constexpr std::uint16_t FrameWord(const std::uint8_t* pixel) {
  return static_cast<std::uint16_t>(pixel[0] | (pixel[1] << 8));
}

static_assert(kFrameRowBytes == 960 && kFrameBytes == 261120);
static_assert(kFrameBufferBytes - kFrameBytes == 1024);
