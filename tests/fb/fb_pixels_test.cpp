// The framebuffer kind's pixel and stride code on memory buffers: every
// supported layout at tight and padded strides with offsets, and never a
// byte written outside the frame's rectangle or the memory.
#include "fb_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "frame_layout.h"
#include "test_frames.h"

namespace {

constexpr std::uint8_t kUntouched = 0xA5;

// Words with every channel at zero, at full scale and alone first, then a
// spread of others so every bit of every channel is exercised.
std::vector<std::uint8_t> TestFrame() {
  const std::uint16_t first[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0821, 0x8410};
  std::vector<std::uint8_t> frame(kFrameBufferBytes);
  std::uint32_t state = 1;
  for (std::size_t i = 0; i < kFrameBytes / kFramePixelBytes; ++i) {
    state = state * 1664525u + 1013904223u;
    const auto word = static_cast<std::uint16_t>(i < std::size(first) ? first[i] : state >> 16);
    frame[2 * i] = static_cast<std::uint8_t>(word & 0xff);
    frame[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  return frame;
}

// The expected widening, written out bit by bit: 5 or 6 bits repeated from
// the top down to `to` bits.
std::uint32_t Repeat(std::uint32_t value, unsigned from, unsigned to) {
  std::uint32_t out = 0;
  for (unsigned bit = 0; bit < to; ++bit) {
    const unsigned source = from - 1 - bit % from;
    out |= ((value >> source) & 1u) << (to - 1 - bit);
  }
  return out;
}

std::uint32_t ExpectedPixel(const FbPixelFormat& f, std::uint16_t word) {
  std::uint32_t pixel = Repeat(Red565(word), 5, f.red.length) << f.red.offset |
                        Repeat(Green565(word), 6, f.green.length) << f.green.offset |
                        Repeat(Blue565(word), 5, f.blue.length) << f.blue.offset;
  if (f.transp.length > 0) {
    pixel |= ((1u << f.transp.length) - 1) << f.transp.offset;
  }
  return pixel;
}

struct PlaceCase {
  const char* name;
  FbPixelFormat format;
  std::size_t line_padding;  // bytes past the widest row the placement needs
  unsigned x, y;
};

const FbPixelFormat kRgb565 = {16, {11, 5}, {5, 6}, {0, 5}, {0, 0}};
const FbPixelFormat kBgr565 = {16, {0, 5}, {5, 6}, {11, 5}, {0, 0}};
const FbPixelFormat kXrgb8888 = {32, {16, 8}, {8, 8}, {0, 8}, {0, 0}};
const FbPixelFormat kAbgr8888 = {32, {0, 8}, {8, 8}, {16, 8}, {24, 8}};
const FbPixelFormat kRgb888 = {24, {16, 8}, {8, 8}, {0, 8}, {0, 0}};
const FbPixelFormat kXrgb2101010 = {32, {20, 10}, {10, 10}, {0, 10}, {0, 0}};

const PlaceCase kPlaceCases[] = {
    {"Rgb565Tight", kRgb565, 0, 0, 0},
    {"Rgb565PaddedOffset", kRgb565, 6, 3, 2},
    {"Bgr565Tight", kBgr565, 0, 0, 0},
    {"Bgr565PaddedOffset", kBgr565, 6, 3, 2},
    {"Xrgb8888Tight", kXrgb8888, 0, 0, 0},
    {"Xrgb8888PaddedOffset", kXrgb8888, 64, 16, 10},
    {"Abgr8888AlphaOpaque", kAbgr8888, 0, 1, 1},
    {"Rgb888PaddedOffset", kRgb888, 2, 1, 3},
    {"Xrgb2101010Widened", kXrgb2101010, 0, 0, 0},
};

// Failures name the case rather than dump its bytes.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class PlaceFrame : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceFrame, WritesEachPixelInTheDeviceLayoutAndNothingElse) {
  const PlaceCase& c = GetParam();
  const unsigned bytes = c.format.bits_per_pixel / 8;
  const FbPlacement placement = {(c.x + kFrameWidth) * bytes + c.line_padding, c.x, c.y};
  // Memory ends exactly at the frame's last byte, plus one row the frame must not reach.
  const std::size_t memory_bytes = (c.y + kFrameHeight) * placement.line_length;
  std::vector<std::uint8_t> memory(memory_bytes, kUntouched);
  const std::vector<std::uint8_t> frame = TestFrame();

  ASSERT_EQ(FbPlaceFrame(c.format, placement, frame.data(), memory.data(), memory.size()),
            FbPlaceOutcome::Placed);

  std::vector<std::uint8_t> expected(memory_bytes, kUntouched);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      std::uint8_t* at = &expected[(c.y + static_cast<unsigned>(y)) * placement.line_length +
                                   (c.x + static_cast<unsigned>(x)) * bytes];
      const std::uint32_t pixel = ExpectedPixel(c.format, WordAt(frame, x, y));
      // Device pixels are in the processor's byte order.
      for (unsigned i = 0; i < bytes; ++i) {
        const unsigned byte = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? i : bytes - 1 - i;
        at[i] = static_cast<std::uint8_t>(pixel >> (8 * byte));
      }
    }
  }
  for (std::size_t i = 0; i < memory_bytes; ++i) {
    ASSERT_EQ(memory[i], expected[i]) << "byte " << i << ": row " << i / placement.line_length
                                      << ", byte " << i % placement.line_length << " of it";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlaceFrame, testing::ValuesIn(kPlaceCases),
                         [](const auto& test) { return std::string(test.param.name); });

// RGB565 is the frame's own layout: the words go across unchanged.
TEST(PlaceFrameRgb565, CopiesTheFrameBytesAsTheyAre) {
  const std::vector<std::uint8_t> frame = TestFrame();
  std::vector<std::uint8_t> memory(kFrameBytes);
  ASSERT_EQ(
      FbPlaceFrame(kRgb565, {kFrameRowBytes, 0, 0}, frame.data(), memory.data(), memory.size()),
      FbPlaceOutcome::Placed);
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), frame.begin()));
}

// Where the frame's corners land on a turned display, in the device's own
// columns and rows, written out from the mounting: a display turned 90
// degrees clockwise has its own left edge at the viewer's top, so the
// picture's top-left corner must be at the device's bottom-left.
struct Corner {
  unsigned x, y;
};

struct TurnCase {
  const char* name;
  Rotation rotation;
  unsigned width, height;  // the turned frame on the device
  Corner top_left, top_right, bottom_left, bottom_right;
};

const TurnCase kTurnCases[] = {
    {"Deg0", Rotation::Deg0, 480, 272, {0, 0}, {479, 0}, {0, 271}, {479, 271}},
    {"Deg90", Rotation::Deg90, 272, 480, {0, 479}, {0, 0}, {271, 479}, {271, 0}},
    {"Deg180", Rotation::Deg180, 480, 272, {479, 271}, {0, 271}, {479, 0}, {0, 0}},
    {"Deg270", Rotation::Deg270, 272, 480, {271, 0}, {271, 479}, {0, 0}, {0, 479}},
};

struct FormatName {
  const char* name;
  FbPixelFormat format;
};

const FormatName kFormats[] = {{"Rgb565", kRgb565},     {"Bgr565", kBgr565},
                               {"Xrgb8888", kXrgb8888}, {"Abgr8888", kAbgr8888},
                               {"Rgb888", kRgb888},     {"Xrgb2101010", kXrgb2101010}};

// The test card: random pixels with four distinct corners, none of them
// equal to what a neighbouring corner would show after a wrong turn.
constexpr std::uint16_t kCornerWords[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0};

std::vector<std::uint8_t> TestCard() {
  std::vector<std::uint8_t> frame = TestFrame();
  const int corners[4][2] = {
      {0, 0}, {kFrameWidth - 1, 0}, {0, kFrameHeight - 1}, {kFrameWidth - 1, kFrameHeight - 1}};
  for (int i = 0; i < 4; ++i) {
    const std::size_t at = FramePixelOffset(corners[i][0], corners[i][1]);
    frame[at] = static_cast<std::uint8_t>(kCornerWords[i] & 0xff);
    frame[at + 1] = static_cast<std::uint8_t>(kCornerWords[i] >> 8);
  }
  return frame;
}

// The device position of frame pixel (x, y): the frame's rows and columns
// run from its top-left corner towards the other corners the case names.
Corner DevicePosition(const TurnCase& c, int x, int y) {
  const auto step = [](unsigned from, unsigned to, int count, int i) {
    return static_cast<unsigned>(static_cast<int>(from) +
                                 (static_cast<int>(to) - static_cast<int>(from)) / count * i);
  };
  const unsigned dx = step(c.top_left.x, c.top_right.x, kFrameWidth - 1, x) +
                      step(c.top_left.x, c.bottom_left.x, kFrameHeight - 1, y) - c.top_left.x;
  const unsigned dy = step(c.top_left.y, c.top_right.y, kFrameWidth - 1, x) +
                      step(c.top_left.y, c.bottom_left.y, kFrameHeight - 1, y) - c.top_left.y;
  return {dx, dy};
}

void StoreExpected(std::uint32_t pixel, unsigned bytes, std::uint8_t* at) {
  for (unsigned i = 0; i < bytes; ++i) {
    const unsigned byte = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? i : bytes - 1 - i;
    at[i] = static_cast<std::uint8_t>(pixel >> (8 * byte));
  }
}

void PrintTo(const TurnCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const FormatName& f, std::ostream* out) { *out << f.name; }

class TurnFrame : public testing::TestWithParam<std::tuple<TurnCase, FormatName>> {};

TEST_P(TurnFrame, PutsEachCornerWhereTheMountingNeedsItAndTouchesNothingElse) {
  const TurnCase& c = std::get<0>(GetParam());
  const FbPixelFormat& format = std::get<1>(GetParam()).format;
  const unsigned bytes = format.bits_per_pixel / 8;
  // Padded rows, an offset, and one spare row below the frame.
  const unsigned left = 3, top = 2;
  const FbPlacement placement = {(left + c.width) * bytes + 8, left, top, c.rotation};
  const std::size_t memory_bytes = (top + c.height + 1) * placement.line_length;
  std::vector<std::uint8_t> memory(memory_bytes, kUntouched);
  const std::vector<std::uint8_t> frame = TestCard();

  ASSERT_EQ(FbPlaceFrame(format, placement, frame.data(), memory.data(), memory.size()),
            FbPlaceOutcome::Placed);

  const auto device_offset = [&](Corner at) {
    return (top + at.y) * placement.line_length + (left + at.x) * bytes;
  };
  const Corner corners[4] = {c.top_left, c.top_right, c.bottom_left, c.bottom_right};
  for (int i = 0; i < 4; ++i) {
    std::vector<std::uint8_t> want(bytes);
    StoreExpected(ExpectedPixel(format, kCornerWords[i]), bytes, want.data());
    const auto first = memory.begin() + static_cast<std::ptrdiff_t>(device_offset(corners[i]));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), first))
        << "corner " << i << " (top-left, top-right, bottom-left, bottom-right) is not at device "
        << corners[i].x << "," << corners[i].y;
  }
  std::vector<std::uint8_t> expected(memory_bytes, kUntouched);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      StoreExpected(ExpectedPixel(format, WordAt(frame, x, y)), bytes,
                    &expected[device_offset(DevicePosition(c, x, y))]);
    }
  }
  for (std::size_t i = 0; i < memory_bytes; ++i) {
    ASSERT_EQ(memory[i], expected[i]) << "byte " << i << ": row " << i / placement.line_length
                                      << ", byte " << i % placement.line_length << " of it";
  }
}

INSTANTIATE_TEST_SUITE_P(RotationsAndLayouts, TurnFrame,
                         testing::Combine(testing::ValuesIn(kTurnCases),
                                          testing::ValuesIn(kFormats)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) +
                                  std::get<1>(test.param).name;
                         });

struct FitCase {
  const char* name;
  FbPlacement placement;
  std::size_t memory_bytes;
  FbPlaceOutcome outcome;
};

// 16-bit pixels: a row of the frame is 960 bytes.
const FitCase kFitCases[] = {
    {"ExactFit", {960, 0, 0}, kFrameBytes, FbPlaceOutcome::Placed},
    {"OneByteShort", {960, 0, 0}, kFrameBytes - 1, FbPlaceOutcome::OutsideMemory},
    // The last row needs only its own pixels, not its padding.
    {"PaddedLastRowUnpadded", {1024, 0, 0}, 1024 * 271 + 960, FbPlaceOutcome::Placed},
    {"PaddedOneByteShort", {1024, 0, 0}, 1024 * 271 + 959, FbPlaceOutcome::OutsideMemory},
    {"XOffsetPastTheRow", {1024, 33, 0}, 1 << 20, FbPlaceOutcome::RowsOverlap},
    {"XOffsetToTheRowEnd", {1024, 32, 0}, 1024 * 272, FbPlaceOutcome::Placed},
    {"YOffsetPastTheMemory", {960, 0, 1}, kFrameBytes, FbPlaceOutcome::OutsideMemory},
    {"HugeXOffset", {960, 0xFFFFFFFFu, 0}, 1 << 20, FbPlaceOutcome::RowsOverlap},
    {"HugeYOffset", {960, 0, 0xFFFFFFFFu}, 1 << 20, FbPlaceOutcome::OutsideMemory},
    // Turned a quarter, the frame is 272 pixels (544 bytes) wide and 480 rows high.
    {"QuarterExactFit", {544, 0, 0, Rotation::Deg90}, 544 * 480, FbPlaceOutcome::Placed},
    {"QuarterOneByteShort",
     {544, 0, 0, Rotation::Deg270},
     544 * 480 - 1,
     FbPlaceOutcome::OutsideMemory},
    {"QuarterRowsTooShort", {543, 0, 0, Rotation::Deg90}, 1 << 20, FbPlaceOutcome::RowsOverlap},
    {"QuarterInUnturnedMemory",
     {960, 0, 0, Rotation::Deg90},
     kFrameBytes,
     FbPlaceOutcome::OutsideMemory},
    {"HalfExactFit", {960, 0, 0, Rotation::Deg180}, kFrameBytes, FbPlaceOutcome::Placed},
    {"HalfOneByteShort",
     {960, 0, 0, Rotation::Deg180},
     kFrameBytes - 1,
     FbPlaceOutcome::OutsideMemory},
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class PlaceFrameBounds : public testing::TestWithParam<FitCase> {};

TEST_P(PlaceFrameBounds, RefusesWhatLeavesTheRowsOrTheMemoryAndWritesNothing) {
  const FitCase& c = GetParam();
  EXPECT_EQ(FbCheckPlacement(kBgr565, c.placement, c.memory_bytes), c.outcome);
  if (c.outcome == FbPlaceOutcome::Placed) {
    return;
  }
  const std::vector<std::uint8_t> frame = TestFrame();
  std::vector<std::uint8_t> memory(c.memory_bytes, kUntouched);
  EXPECT_EQ(FbPlaceFrame(kBgr565, c.placement, frame.data(), memory.data(), memory.size()),
            c.outcome);
  EXPECT_EQ(std::count(memory.begin(), memory.end(), kUntouched),
            static_cast<std::ptrdiff_t>(memory.size()));
}

INSTANTIATE_TEST_SUITE_P(Placements, PlaceFrameBounds, testing::ValuesIn(kFitCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct FormatCase {
  const char* name;
  FbPixelFormat format;
  bool drivable;
};

const FormatCase kFormatCases[] = {
    {"Rgb565", kRgb565, true},
    {"Bgr565", kBgr565, true},
    {"Xrgb8888", kXrgb8888, true},
    {"Abgr8888", kAbgr8888, true},
    {"Rgb888", kRgb888, true},
    {"Xrgb2101010", kXrgb2101010, true},
    {"Xrgb1555", {16, {10, 5}, {5, 5}, {0, 5}, {0, 0}}, false},
    {"Rgb565WithGreenShort", {16, {11, 5}, {5, 5}, {0, 5}, {0, 0}}, false},
    {"Depth8", {8, {0, 8}, {0, 8}, {0, 8}, {0, 0}}, false},
    {"Depth24InA32Pattern", {24, {16, 8}, {8, 8}, {0, 8}, {24, 8}}, false},
    {"ChannelsOverlap", {32, {16, 8}, {12, 8}, {0, 8}, {0, 0}}, false},
    {"AlphaOverRed", {32, {16, 8}, {8, 8}, {0, 8}, {20, 8}}, false},
    {"ChannelMissing", {32, {16, 8}, {8, 0}, {0, 8}, {0, 0}}, false},
    {"OffsetWrapsAround", {32, {0xFFFFFFF8u, 16}, {8, 8}, {0, 8}, {0, 0}}, false},
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class FormatDrivable : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatDrivable, TakesExactly565AtSixteenBitsAndAnySeparateChannelsWider) {
  EXPECT_EQ(FbFormatDrivable(GetParam().format), GetParam().drivable);
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatDrivable, testing::ValuesIn(kFormatCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
