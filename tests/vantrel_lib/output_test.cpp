// What the file displays leave on disk: the PNG's pixels, the raw bytes,
// and nothing read past the frame. (What a failed draw leaves:
// output_posix_test.cpp, file_replace_windows_test.cpp.)
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <functional>
#include <optional>

#include "frame_layout.h"
#include "guarded_block.h"
#include "library_answer.h"
#include "library_calls.h"
#include "test_environment.h"
#include "test_files.h"
#include "test_frames.h"
#include "test_images.h"

namespace {

constexpr std::int32_t kDone = AnswerCode(LibraryAnswer::Done);

// A 5-6-5 pixel word and the 8-bit channels a PNG must show for it. Widening shifts a channel up
// and fills the freed low bits with its own high bits, so zero stays 0 and the largest value
// becomes 255.
struct Widened {
  std::uint16_t word;
  std::uint8_t r, g, b;
};

// Corners first: a flip or a swapped byte order moves or changes them.
constexpr Widened kTopLeft = {0xF800, 255, 0, 0};
constexpr Widened kTopRight = {0x07E0, 0, 255, 0};
constexpr Widened kBottomLeft = {0x001F, 0, 0, 255};
constexpr Widened kBottomRight = {0xFFFF, 255, 255, 255};
// Red and blue are 16, giving 16 * 8 + 16 / 4 = 132; green is 32, giving 32 * 4 + 32 / 16 = 130.
constexpr Widened kElsewhere = {0x8410, 132, 130, 132};
// Along row 1, each channel's low bits and its high bits repeated below them.
constexpr Widened kRowOne[] = {{0x0000, 0, 0, 0}, {0x0821, 8, 4, 8}, {0x7BEF, 123, 125, 123}};

// The test card as a function of position. Tests draw its words and look up the expected channels
// in the same table, so the two cannot drift apart. The row-one markers hide no corner, since the
// corners lie in the first and last rows.
const Widened& PixelAt(int x, int y) {
  constexpr int kRight = kFrameWidth - 1;
  constexpr int kBottom = kFrameHeight - 1;
  if (y == 1 && x < 3) {
    return kRowOne[x];
  }
  if (x == 0 && y == 0) {
    return kTopLeft;
  }
  if (x == kRight && y == 0) {
    return kTopRight;
  }
  if (x == 0 && y == kBottom) {
    return kBottomLeft;
  }
  if (x == kRight && y == kBottom) {
    return kBottomRight;
  }
  return kElsewhere;
}

class OutputTest : public ::testing::Test {
 protected:
  void UseDisplay(const std::string& kind, const std::string& target) {
    // The old setting must be undone before the new one looks at the variable; otherwise the new
    // one would save the previous test value and put that back at the end.
    displays_.reset();
    displays_.emplace("VANTREL_DISPLAYS", (kind + ":" + target).c_str());
  }
  ScopedDir out_;
  ScopedDir aside_;
  // Declared after the folders, so it is destroyed first and the variable is put back before they
  // go.
  std::optional<ScopedSetting> displays_;
};

TEST_F(OutputTest, PngHoldsEachPixelWidenedFromFiveSixFive) {
  UseDisplay("png", out_.File("d0.png"));
  const std::vector<std::uint8_t> frame =
      MakeFrame([](int x, int y) { return PixelAt(x, y).word; });
  ASSERT_EQ(DrawOnce(frame.data()), kDone);

  const PngFile png = ReadPng(out_.File("d0.png"));
  ASSERT_TRUE(png.read);
  EXPECT_EQ(png.width, static_cast<png_uint_32>(kFrameWidth));
  EXPECT_EQ(png.height, static_cast<png_uint_32>(kFrameHeight));
  EXPECT_EQ(png.format, static_cast<png_uint_32>(PNG_FORMAT_RGB)) << "8-bit RGB, no palette";
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const Widened& want = PixelAt(x, y);
      // Dividing the byte offset in the frame by the bytes per pixel gives the pixel's index, and
      // the picture holds three bytes for each. This works because the picture is as wide as the
      // frame.
      const std::uint8_t* got = &png.rgb[FramePixelOffset(x, y) / kFramePixelBytes * 3];
      // An assertion, so the first wrong pixel ends the test instead of reporting up to 480 * 272
      // of them. The unary plus in the message prints the channels as numbers, not characters.
      ASSERT_TRUE(got[0] == want.r && got[1] == want.g && got[2] == want.b)
          << "pixel " << x << "," << y << " is " << +got[0] << "," << +got[1] << "," << +got[2];
    }
  }
}

// One rotate option with the picture size and corner places it must give. At 90, frame pixel (x,
// y) lands at (y, 479 - x), so the top-right corner (479, 0) goes to (0, 0). Quarter turns swap
// width and height; a half turn keeps them.
struct TurnedPng {
  const char* rotate;
  png_uint_32 width, height;
  // Picture positions of the frame's top-left, top-right, bottom-left and
  // bottom-right corners: for a display turned 90 degrees clockwise the
  // frame's top-left goes to the picture's bottom-left, and so on round.
  int corners[4][2];
};

const TurnedPng kTurnedPngs[] = {
    {"90", 272, 480, {{0, 479}, {0, 0}, {271, 479}, {271, 0}}},
    {"180", 480, 272, {{479, 271}, {0, 271}, {479, 0}, {0, 0}}},
    {"270", 272, 480, {{271, 0}, {271, 479}, {0, 0}, {0, 479}}},
};

TEST_F(OutputTest, PngOfATurnedDisplayHoldsThePictureTurnedToAppearUpright) {
  // In the order of TurnedPng::corners, so one index pairs a colour with its place.
  const Widened* const corners[4] = {&kTopLeft, &kTopRight, &kBottomLeft, &kBottomRight};
  // The card without row one's markers: the corners and one colour elsewhere.
  const std::vector<std::uint8_t> frame = MakeFrame(
      [](int x, int y) { return y == 1 && x < 3 ? kElsewhere.word : PixelAt(x, y).word; });
  for (const TurnedPng& c : kTurnedPngs) {
    SCOPED_TRACE(std::string("rotate=") + c.rotate);
    // Options follow the path after a comma. Each turn draws to the same file name, so a picture
    // left by the turn before must be replaced for the checks to pass.
    UseDisplay("png", out_.File("d0.png") + ",rotate=" + c.rotate);
    ASSERT_EQ(DrawOnce(frame.data()), kDone);
    const PngFile png = ReadPng(out_.File("d0.png"));
    ASSERT_TRUE(png.read);
    ASSERT_EQ(png.width, c.width);
    ASSERT_EQ(png.height, c.height);
    for (png_uint_32 y = 0; y < png.height; ++y) {
      for (png_uint_32 x = 0; x < png.width; ++x) {
        // A pixel at none of the four places must have the common colour, so a corner colour that
        // turns up elsewhere fails as well as one that is missing.
        const Widened* want = &kElsewhere;
        for (int i = 0; i < 4; ++i) {
          if (static_cast<int>(x) == c.corners[i][0] && static_cast<int>(y) == c.corners[i][1]) {
            want = corners[i];
          }
        }
        // Indexed with the picture's own width, because a quarter turn makes its rows 272 pixels
        // long and the frame's offsets no longer apply.
        const std::uint8_t* got = &png.rgb[(y * png.width + x) * 3];
        ASSERT_TRUE(got[0] == want->r && got[1] == want->g && got[2] == want->b)
            << "picture pixel " << x << "," << y << " is " << +got[0] << "," << +got[1] << ","
            << +got[2] << ", want " << +want->r << "," << +want->g << "," << +want->b;
      }
    }
  }
}

TEST_F(OutputTest, RawHoldsExactlyTheFrameBytesOfEachDraw) {
  UseDisplay("raw", out_.File("d0.raw"));
  DisplayConfiguration record;
  ASSERT_EQ(ConfigureAndOpen(record), AnswerCode(LibraryAnswer::Opened));
  // Both draws go through one open record, so the second must replace the first frame's bytes;
  // appending them would make the file too long to compare equal.
  for (const unsigned seed : {1u, 2u}) {
    const std::vector<std::uint8_t> frame = RandomFrame(seed);
    ASSERT_EQ(VANTREL_DrawFullScreen(record.storage, frame.data()), kDone);
    EXPECT_TRUE(ReadBytes(out_.File("d0.raw")) ==
                std::vector<std::uint8_t>(frame.begin(), frame.begin() + kFrameBytes))
        << "draw of frame " << seed;
  }
  EXPECT_EQ(VANTREL_Close(record.storage), kDone);
}

TEST_F(OutputTest, FileDisplaysReadNoBytePastTheFrame) {
  // The block is exactly one frame long. RandomFrame returns a whole frame buffer, so the copy
  // below is cut to kFrameBytes to stay inside it.
  const GuardedBlock guarded(kFrameBytes);
  ASSERT_NE(guarded.start(), nullptr);
  const std::vector<std::uint8_t> frame = RandomFrame(3);
  std::memcpy(guarded.start(), frame.data(), kFrameBytes);
  // The turned PNGs read the frame from its far end and backwards too.
  const char* const displays[][2] = {{"png", ""},
                                     {"raw", ""},
                                     {"png", ",rotate=90"},
                                     {"png", ",rotate=180"},
                                     {"png", ",rotate=270"}};
  for (const auto& [kind, options] : displays) {
    SCOPED_TRACE(std::string(kind) + options);
    UseDisplay(kind, out_.File(std::string("d0.") + kind) + options);
    EXPECT_EQ(DrawOnce(guarded.start()), kDone);
  }
}

}  // namespace
