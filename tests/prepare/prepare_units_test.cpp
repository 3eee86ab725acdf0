// vantrel_prepare's parts on their own: the fit plans and the JPEG
// reduction, the command line, and the reduction to 5-6-5 colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "dither.h"
#include "fit_geometry.h"
#include "frame_layout.h"
#include "prepare_options.h"
#include "prepared_block.h"
#include "test_frames.h"

namespace {

// One fit case. The rows below fill it by position, so the order of the fields matters; the last
// three are the plan expected.
struct PlanCase {
  const char* name;
  FitMode mode;
  PixelSize picture;
  PixelSize target;
  PixelRect source;
  PixelSize scaled;
  // A position held in a PixelSize: width is the distance from the target's left edge, height the
  // one from its top.
  PixelSize offset;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name on a
// failure, where it would otherwise dump the struct's bytes.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class Plan : public ::testing::TestWithParam<PlanCase> {};

// EXPECT and not ASSERT, so a wrong plan reports all its wrong numbers at once.
TEST_P(Plan, KeepsScalesAndPlacesExactly) {
  const PlanCase& c = GetParam();
  const FitPlan plan = PlanFit(c.mode, c.picture, c.target);
  EXPECT_EQ(plan.source.left, c.source.left);
  EXPECT_EQ(plan.source.top, c.source.top);
  EXPECT_EQ(plan.source.width, c.source.width);
  EXPECT_EQ(plan.source.height, c.source.height);
  EXPECT_EQ(plan.scaled.width, c.scaled.width);
  EXPECT_EQ(plan.scaled.height, c.scaled.height);
  EXPECT_EQ(plan.offset.width, c.offset.width);
  EXPECT_EQ(plan.offset.height, c.offset.height);
}

constexpr PixelSize kPanel{480, 272};
// The panel turned by a quarter, so that the side which limits a fit changes as well.
constexpr PixelSize kStanding{272, 480};

// Contain scales by the smaller ratio of the sides and centres: 4000 by 3000 takes 272/3000, so
// the width 362.67 becomes 363 and the left margin (480 - 363) / 2 = 58.5 becomes 58. Cover crops
// to the target's shape instead: 272 by 544 keeps 272 * 272 / 480 = 154.13 rows, taken as 154,
// from row (544 - 154) / 2 = 195. A side must not fall to zero: 10000 by 1 would scale to a height
// of 0.048 and keeps 1, with 135 rows above it.
INSTANTIATE_TEST_SUITE_P(
    Fits, Plan,
    ::testing::Values(
        PlanCase{"ContainWide",
                 FitMode::Contain,
                 {960, 272},
                 kPanel,
                 {0, 0, 960, 272},
                 {480, 136},
                 {0, 68}},
        PlanCase{"ContainPhoto",
                 FitMode::Contain,
                 {4000, 3000},
                 kPanel,
                 {0, 0, 4000, 3000},
                 {363, 272},
                 {58, 0}},
        PlanCase{"ContainSmallIsEnlarged",
                 FitMode::Contain,
                 {100, 100},
                 kPanel,
                 {0, 0, 100, 100},
                 {272, 272},
                 {104, 0}},
        PlanCase{
            "ContainExact", FitMode::Contain, kPanel, kPanel, {0, 0, 480, 272}, kPanel, {0, 0}},
        PlanCase{"ContainStanding",
                 FitMode::Contain,
                 {4000, 3000},
                 kStanding,
                 {0, 0, 4000, 3000},
                 {272, 204},
                 {0, 138}},
        PlanCase{
            "CoverWide", FitMode::Cover, {960, 272}, kPanel, {240, 0, 480, 272}, kPanel, {0, 0}},
        PlanCase{
            "CoverTall", FitMode::Cover, {272, 544}, kPanel, {0, 195, 272, 154}, kPanel, {0, 0}},
        PlanCase{"CoverOnePixel", FitMode::Cover, {1, 1}, kPanel, {0, 0, 1, 1}, kPanel, {0, 0}},
        PlanCase{"StretchSquare",
                 FitMode::Stretch,
                 {100, 100},
                 kPanel,
                 {0, 0, 100, 100},
                 kPanel,
                 {0, 0}},
        PlanCase{"ContainThinLineKeepsOnePixel",
                 FitMode::Contain,
                 {10000, 1},
                 kPanel,
                 {0, 0, 10000, 1},
                 {480, 1},
                 {0, 135}}));

struct ReductionCase {
  const char* name;
  FitMode mode;
  PixelSize upright;
  bool turned;
  PixelSize target;
  // The divisor expected for both sides; 1 leaves the picture at full size.
  int reduction;
};

void PrintTo(const ReductionCase& c, std::ostream* os) { *os << c.name; }

class Reduction : public ::testing::TestWithParam<ReductionCase> {};

// The largest reduction that never leaves fewer pixels than the fit needs.
TEST_P(Reduction, IsTheLargestThatOnlyShrinks) {
  const ReductionCase& c = GetParam();
  EXPECT_EQ(LargestReduction(c.mode, c.upright, c.turned, c.target), c.reduction);
}

// 4000 by 3000 over 8 is 500 by 375, still above the 363 by 272 that Contain needs, so 8 is
// allowed. Stretch needs both sides to reach the target: 960 by 544 halves to exactly 480 by 272,
// while 957 halves to 478.5, short of 480 even when rounded up, and stays at 1. The Cover case has
// no rows to spare, as half of 272 would not fill the panel.
INSTANTIATE_TEST_SUITE_P(
    Jpegs, Reduction,
    ::testing::Values(
        ReductionCase{"TwelveMegapixels", FitMode::Contain, {4000, 3000}, false, kPanel, 8},
        ReductionCase{"PhoneTurned", FitMode::Contain, {3024, 4032}, true, kPanel, 8},
        ReductionCase{"CoverNeedsTheFullWidth", FitMode::Cover, {3840, 272}, false, kPanel, 1},
        ReductionCase{"TwiceThePanel", FitMode::Stretch, {960, 544}, false, kPanel, 2},
        ReductionCase{"OneColumnShortOfHalf", FitMode::Stretch, {957, 544}, false, kPanel, 1},
        ReductionCase{"ThePanel", FitMode::Contain, kPanel, false, kPanel, 1},
        ReductionCase{"StandingPanel", FitMode::Stretch, {1088, 1920}, false, kStanding, 4}));

// The command line ---------------------------------------------------------

TEST(CommandLine, ReadsEveryOptionAndTheTwoFiles) {
  PrepareOptions options;
  std::string problem;
  // The mixed case checks that hexadecimal digits are read either way, and three different bytes
  // reveal swapped channels.
  ASSERT_EQ(ParseCommandLine({"--fit=cover", "--background=FFa001", "--rotate=270", "--dither=none",
                              "in.jpg", "out.png"},
                             options, problem),
            CommandLine::Run);
  EXPECT_EQ(options.request.fit, FitMode::Cover);
  EXPECT_EQ(options.request.background.red, 0xff);
  EXPECT_EQ(options.request.background.green, 0xa0);
  EXPECT_EQ(options.request.background.blue, 0x01);
  EXPECT_EQ(options.request.rotate, Rotation::Deg270);
  EXPECT_EQ(options.dither, DitherMode::None);
  EXPECT_EQ(options.input, "in.jpg");
  EXPECT_EQ(options.output, "out.png");
}

TEST(CommandLine, DefaultsAndFileNamesAfterTheEndOfOptions) {
  PrepareOptions options;
  std::string problem;
  // Past "--" even a valid option is a file name, so "--fit=cover" becomes the output and the fit
  // keeps its default.
  ASSERT_EQ(ParseCommandLine({"--", "-in", "--fit=cover"}, options, problem), CommandLine::Run);
  EXPECT_EQ(options.request.fit, FitMode::Contain);
  EXPECT_EQ(options.request.rotate, Rotation::Deg0);
  EXPECT_EQ(options.dither, DitherMode::FloydSteinberg);
  EXPECT_EQ(options.request.background.red + options.request.background.green +
                options.request.background.blue,
            0);
  EXPECT_EQ(options.input, "-in");
  EXPECT_EQ(options.output, "--fit=cover");
}

struct BadLine {
  std::vector<std::string_view> args;
  const char* problem;
};

TEST(CommandLine, RefusesWhatItCannotRead) {
  // An option written without "=" counts as unknown, so "--fit" and "--fit=" give different
  // messages. A repeated option is refused even when both values agree.
  const std::vector<BadLine> cases = {
      {{"a"}, "give an input and an output file"},
      {{}, "give an input and an output file"},
      {{"a", "b", "c"}, "too many file names"},
      {{"--fit=fill", "a", "b"}, "bad value in \"--fit=fill\""},
      {{"--fit=", "a", "b"}, "bad value in \"--fit=\""},
      {{"--background=12345", "a", "b"}, "bad value in \"--background=12345\""},
      {{"--background=12345g", "a", "b"}, "bad value in \"--background=12345g\""},
      {{"--rotate=45", "a", "b"}, "bad value in \"--rotate=45\""},
      {{"--rotate=-90", "a", "b"}, "bad value in \"--rotate=-90\""},
      {{"--dither=ordered", "a", "b"}, "bad value in \"--dither=ordered\""},
      {{"--fit", "a", "b"}, "unknown option \"--fit\""},
      {{"-x", "a", "b"}, "unknown option \"-x\""},
      {{"--rotate=90", "--rotate=90", "a", "b"}, "option \"--rotate\" given twice"},
  };
  for (const BadLine& c : cases) {
    // Fresh for each case, so that nothing parsed or reported earlier can satisfy a later one.
    PrepareOptions options;
    std::string problem;
    EXPECT_EQ(ParseCommandLine(c.args, options, problem), CommandLine::Bad) << c.problem;
    EXPECT_EQ(problem, c.problem);
  }
  PrepareOptions options;
  std::string problem;
  // Help is answered although a file name is lacking, so asking for it wins over the count of
  // files.
  EXPECT_EQ(ParseCommandLine({"a", "--help"}, options, problem), CommandLine::Help);
}

// The reduction to 5-6-5 ---------------------------------------------------

// A prepared block whose pixel (x, y) is `colour(x, y)`.
std::vector<std::uint8_t> Block(const std::function<Rgb(int, int)>& colour) {
  std::vector<std::uint8_t> block(kPreparedBytes);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const Rgb c = colour(x, y);
      std::uint8_t* p = block.data() + static_cast<std::size_t>(y) * kPreparedRowBytes +
                        static_cast<std::size_t>(x) * kPreparedPixelBytes;
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = kOpaque;
    }
  }
  return block;
}

// The frame holds kFrameBytes, just the pixels, which is all that WordAt reads.
std::vector<std::uint8_t> Reduced(const std::vector<std::uint8_t>& block, DitherMode mode) {
  std::vector<std::uint8_t> frame(kFrameBytes);
  ReduceTo565(block.data(), mode, frame.data());
  return frame;
}

int Distance(int a, int b) { return std::abs(a - b); }

// The nearest widened level of `bits` bits, found by trying every one with
// the png: display's widening.
unsigned NearestWidened(int value, int bits) {
  unsigned best = 0;
  for (unsigned level = 1; level < (1U << bits); ++level) {
    // Strictly nearer, so a tie keeps the lower level: 4 lies midway between the 5-bit levels 0
    // and 1, widened to 0 and 8, and gives 0. ReduceTo565 has to settle ties the same way to pass.
    if (Distance(Widen(level, bits), value) < Distance(Widen(best, bits), value)) {
      best = level;
    }
  }
  return best;
}

// Compares a corner of 256 by 256 pixels, where x and y each run once through 0 to 255. In 5 bits
// the value 7 tells the two methods apart: truncation gives level 0, the nearest is level 1,
// widened to 8.
TEST(Reduce, WithoutDitherTakesTheNearestColourNotTheTruncatedOne) {
  // Every 8-bit value of each channel appears: red and blue run along x,
  // green along y.
  const auto block = Block([](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(y % 256),
               static_cast<std::uint8_t>(255 - x % 256)};
  });
  const auto frame = Reduced(block, DitherMode::None);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const std::uint16_t word = WordAt(frame, x, y);
      ASSERT_EQ(Red565(word), NearestWidened(x, 5)) << x;
      ASSERT_EQ(Green565(word), NearestWidened(y, 6)) << y;
      ASSERT_EQ(Blue565(word), NearestWidened(255 - x, 5)) << x;
    }
  }
  // 0xfc is 252: truncation gives level 30 (247), the nearest is 31 (255).
  EXPECT_EQ(Red565(WordAt(frame, 0xfc, 0)), 31U);
}

// A colour that fits 5-6-5 leaves no rounding error, so Floyd-Steinberg has nothing to pass on to
// the neighbouring pixels and both modes must give back the same words.
TEST(Reduce, ColoursThePanelHasStayExactlyAsTheyAre) {
  const auto block = Block([](int x, int y) {
    // 977 is odd, so the words within a row all differ. The mask wraps the sums into 16 bits: x =
    // 68, y = 0 gives 66436, stored as 900.
    const std::uint16_t word = static_cast<std::uint16_t>((x * 977 + y * 131) & 0xffff);
    return Widen565(word);
  });
  for (DitherMode mode : {DitherMode::None, DitherMode::FloydSteinberg}) {
    const auto frame = Reduced(block, mode);
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        ASSERT_EQ(WordAt(frame, x, y), static_cast<std::uint16_t>((x * 977 + y * 131) & 0xffff));
      }
    }
  }
}

// A grey ramp across the frame: without dither it bands.
struct Banding {
  double mean_error = 0;  // |a strip's mean widened green - the ramp's|, averaged
  int longest_run = 0;    // of one colour along a row
  double mean_run = 0;    // the same, averaged over every run
};

// The eye averages over a few pixels: strips of 16 columns, the whole height.
constexpr int kStripColumns = 16;

// Signed differences are summed over a whole strip before the absolute value is taken, so dithered
// pixels that are too light and too dark cancel out, as they do for the eye. The frame's width
// must be a multiple of kStripColumns, or the last strip would reach past the end of the row.
Banding MeasureBanding(const std::vector<std::uint8_t>& frame,
                       const std::function<int(int)>& ramp) {
  Banding banding;
  for (int strip = 0; strip < kFrameWidth; strip += kStripColumns) {
    double shown = 0;
    double wanted = 0;
    for (int x = strip; x < strip + kStripColumns; ++x) {
      wanted += ramp(x) * kFrameHeight;
      for (int y = 0; y < kFrameHeight; ++y) {
        shown += Widen565(WordAt(frame, x, y)).g;
      }
    }
    banding.mean_error += std::abs(shown - wanted) / (kStripColumns * kFrameHeight);
  }
  banding.mean_error /= kFrameWidth / kStripColumns;
  int runs = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    int run = 1;
    for (int x = 1; x < kFrameWidth; ++x) {
      const bool same = WordAt(frame, x, y) == WordAt(frame, x - 1, y);
      // Counts the changes of colour; the increment after the row adds its last run, so no run
      // goes on into the next row. A 480-pixel row with one change gives 2 runs, 240 pixels on
      // average.
      runs += same ? 0 : 1;
      run = same ? run + 1 : 1;
      banding.longest_run = std::max(banding.longest_run, run);
    }
    ++runs;
  }
  banding.mean_run = static_cast<double>(kFrameWidth * kFrameHeight) / runs;
  return banding;
}

TEST(Reduce, FloydSteinbergKeepsAGradientsAverageAndBreaksItsBands) {
  // A slow ramp, as of a sky: from 100 to 108, one red and blue step and
  // two green ones over the width.
  const auto ramp = [](int x) { return 100 + x * 8 / kFrameWidth; };
  const auto block = Block([&](int x, int /*y*/) {
    const auto v = static_cast<std::uint8_t>(ramp(x));
    return Rgb{v, v, v};
  });
  // On a 480-column frame each ramp value covers 60 columns. Undithered, 100 to 103 show green 101
  // and 104 to 107 show 105, so each row has two runs of 240 and the mean error is 1, which the
  // bounds below leave room for.
  const Banding plain = MeasureBanding(Reduced(block, DitherMode::None), ramp);
  const Banding dithered = MeasureBanding(Reduced(block, DitherMode::FloydSteinberg), ramp);
  EXPECT_GT(plain.mean_error, 0.5);
  EXPECT_LT(dithered.mean_error, plain.mean_error / 10);
  EXPECT_GE(plain.longest_run, 200);
  EXPECT_LT(dithered.longest_run, plain.longest_run * 2 / 3);
  EXPECT_GT(plain.mean_run, 100);
  EXPECT_LT(dithered.mean_run, 5);
}

// Ties WidenedLevel to the tests' own Widen over all 32 and 64 levels, since the nearest-level
// checks above measure with Widen.
TEST(Reduce, WidensAsThePngDisplayWidens) {
  for (int bits : {5, 6}) {
    for (int level = 0; level < (1 << bits); ++level) {
      ASSERT_EQ(WidenedLevel(level, bits), Widen(static_cast<unsigned>(level), bits));
    }
  }
}

}  // namespace
