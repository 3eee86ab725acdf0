#include "dither.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "prepared_block.h"

namespace {

constexpr int kRedBits = 5;
constexpr int kGreenBits = 6;
constexpr int kBlueBits = 5;
constexpr int kChannels = 3;
constexpr int kBitsOf[kChannels] = {kRedBits, kGreenBits, kBlueBits};
constexpr int kLargestValue = 255;
// Errors are carried in sixteenths of a level of the 8-bit value, the
// unit of Floyd and Steinberg's weights: 7 ahead, 3, 5 and 1 on the next row
// (the 1 is what is left of the error).
constexpr int kSixteenths = 16;
constexpr int kAhead = 7;
constexpr int kBehindBelow = 3;
constexpr int kBelow = 5;

// For each 8-bit value, the level of each channel whose widened value is nearest.
struct NearestLevels {
  std::array<std::array<std::uint8_t, kLargestValue + 1>, kChannels> level{};
};

NearestLevels MakeNearestLevels() {
  NearestLevels nearest;
  for (int channel = 0; channel < kChannels; ++channel) {
    const int bits = kBitsOf[channel];
    for (int value = 0; value <= kLargestValue; ++value) {
      int best = 0;
      for (int level = 1; level < (1 << bits); ++level) {
        if (std::abs(WidenedLevel(level, bits) - value) <
            std::abs(WidenedLevel(best, bits) - value)) {
          best = level;
        }
      }
      nearest.level[static_cast<std::size_t>(channel)][static_cast<std::size_t>(value)] =
          static_cast<std::uint8_t>(best);
    }
  }
  return nearest;
}

const NearestLevels& Nearest() {
  static const NearestLevels nearest = MakeNearestLevels();
  return nearest;
}

void StoreWord(const int levels[kChannels], std::uint8_t* pixel) {
  const unsigned word = static_cast<unsigned>(levels[0]) << (kGreenBits + kBlueBits) |
                        static_cast<unsigned>(levels[1]) << kBlueBits |
                        static_cast<unsigned>(levels[2]);
  pixel[0] = static_cast<std::uint8_t>(word & 0xffU);
  pixel[1] = static_cast<std::uint8_t>(word >> 8);
}

void ReduceNearest(const std::uint8_t* picture, std::uint8_t* frame) {
  const NearestLevels& nearest = Nearest();
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const std::uint8_t* in = picture + static_cast<std::size_t>(y) * kPreparedRowBytes +
                               static_cast<std::size_t>(x) * kPreparedPixelBytes;
      int levels[kChannels];
      for (std::size_t c = 0; c < kChannels; ++c) {
        levels[c] = nearest.level[c][in[c]];
      }
      StoreWord(levels, frame + FramePixelOffset(x, y));
    }
  }
}

// One row's carried errors per channel, in sixteenths, with a spare column
// at each end so that the weights may fall off the picture's edges.
struct ErrorRow {
  static constexpr std::size_t kStride = kChannels;
  std::vector<int> values = std::vector<int>((std::size_t{kFrameWidth} + 2) * kStride, 0);
  int& At(int x, int channel) {
    return values[static_cast<std::size_t>(x + 1) * kStride + static_cast<std::size_t>(channel)];
  }
};

void ReduceFloydSteinberg(const std::uint8_t* picture, std::uint8_t* frame) {
  const NearestLevels& nearest = Nearest();
  ErrorRow current;
  ErrorRow next;
  for (int y = 0; y < kFrameHeight; ++y) {
    const bool rightwards = y % 2 == 0;
    const int step = rightwards ? 1 : -1;
    for (int i = 0; i < kFrameWidth; ++i) {
      const int x = rightwards ? i : kFrameWidth - 1 - i;
      const std::uint8_t* in = picture + static_cast<std::size_t>(y) * kPreparedRowBytes +
                               static_cast<std::size_t>(x) * kPreparedPixelBytes;
      int levels[kChannels];
      for (int c = 0; c < kChannels; ++c) {
        const int wanted =
            std::clamp(in[c] * kSixteenths + current.At(x, c), 0, kLargestValue * kSixteenths);
        const auto value = static_cast<std::size_t>((wanted + kSixteenths / 2) / kSixteenths);
        levels[c] = nearest.level[static_cast<std::size_t>(c)][value];
        const int error = wanted - WidenedLevel(levels[c], kBitsOf[c]) * kSixteenths;
        // The last share takes what the others' rounding left, so that
        // no error is lost: a steady loss would pull towards the bands.
        const int ahead = error * kAhead / kSixteenths;
        const int behind_below = error * kBehindBelow / kSixteenths;
        const int below = error * kBelow / kSixteenths;
        current.At(x + step, c) += ahead;
        next.At(x - step, c) += behind_below;
        next.At(x, c) += below;
        next.At(x + step, c) += error - ahead - behind_below - below;
      }
      StoreWord(levels, frame + FramePixelOffset(x, y));
    }
    std::swap(current, next);
    std::fill(next.values.begin(), next.values.end(), 0);
  }
}

}  // namespace

int WidenedLevel(int level, int bits) { return level << (8 - bits) | level >> (2 * bits - 8); }

void ReduceTo565(const std::uint8_t* picture, DitherMode mode, std::uint8_t* frame) {
  if (mode == DitherMode::None) {
    ReduceNearest(picture, frame);
  } else {
    ReduceFloydSteinberg(picture, frame);
  }
}
