// The framebuffer kind's reading of the kernel's mode records: which modes
// it drives under each size rule, the reasons it gives for the others, and
// what a frame start address selects.
#include "fb_mode.h"

#include <gtest/gtest.h>
#include <linux/fb.h>

#include <ostream>
#include <string>

namespace {

// A device position in whole pixels from the top-left of the screen memory, the same units as the
// x and y of an FbPlacement.
struct Corner {
  unsigned x, y;
};

// The two kernel records a mode is read from, passed around together. The empty braces zero them,
// so fields that Panel() leaves alone, such as the offsets and grayscale, read as 0.
struct Screen {
  fb_var_screeninfo var{};
  fb_fix_screeninfo fix{};
};

// A 480x272 RGB565 panel, as the kernel reports it.
Screen Panel() {
  // The baseline the other screens are varied from: visible and virtual sizes are equal, so
  // nothing can be panned until a test enlarges the virtual screen.
  Screen s;
  s.var.xres = s.var.xres_virtual = 480;
  s.var.yres = s.var.yres_virtual = 272;
  s.var.bits_per_pixel = 16;
  // Each triple is the bit offset, the length and the msb_right flag: red sits in bits 11 to 15,
  // green in 5 to 10, blue in 0 to 4.
  s.var.red = {11, 5, 0};
  s.var.green = {5, 6, 0};
  s.var.blue = {0, 5, 0};
  s.fix.type = FB_TYPE_PACKED_PIXELS;
  s.fix.visual = FB_VISUAL_TRUECOLOR;
  // 480 pixels of 2 bytes each, with no padding at the end of a row.
  s.fix.line_length = 960;
  // Exactly 960 * 272, with no spare byte. That is why one byte less, or a y offset of 1 (which
  // would end at 960 * 273 = 262080), is enough to have the mode refused.
  s.fix.smem_len = 261120;
  s.fix.ypanstep = 1;
  return s;
}

// Rescales the panel with tightly packed rows and just enough memory: 640x480 at 16 bits gives
// rows of 1280 bytes and 614400 bytes in all. The colour fields stay those of RGB565, so a caller
// that asks for another depth has to set them itself.
Screen Sized(unsigned xres, unsigned yres, unsigned bits) {
  Screen s = Panel();
  s.var.xres = s.var.xres_virtual = xres;
  s.var.yres = s.var.yres_virtual = yres;
  s.var.bits_per_pixel = bits;
  s.fix.line_length = xres * bits / 8;
  s.fix.smem_len = s.fix.line_length * yres;
  return s;
}

// One screen judged under both size rules, unturned. The reason belongs to the at-least rule
// alone; the text given under the exact rule is not compared here.
struct ModeCase {
  const char* name;
  Screen screen;
  bool exactly;        // offered by the default scan
  bool at_least;       // opened when named by an fb: entry
  const char* reason;  // the whole reason given to an fb: entry, or ""
};

// A palette mode: the three colours share the same 8 bits, as the pixel is an index and not a
// colour.
Screen Depth8() {
  Screen s = Sized(480, 272, 8);
  s.fix.visual = FB_VISUAL_PSEUDOCOLOR;
  s.var.red = s.var.green = s.var.blue = {0, 8, 0};
  return s;
}

// Takes the screen by value, so the change lands on a copy and the table rows stay independent.
// The change is a plain function pointer, so the lambdas passed here cannot capture anything.
Screen With(Screen s, void (*change)(Screen&)) {
  change(s);
  return s;
}

const ModeCase kModeCases[] = {
    {"Panel", Panel(), true, true, ""},
    {"Xrgb8888",
     With(Sized(480, 272, 32),
          [](Screen& s) {
            // Sized() kept the RGB565 layout, so the 8-bit channels have to be put in place before
            // this counts as a 32-bit colour mode.
            s.var.red = {16, 8, 0};
            s.var.green = {8, 8, 0};
            s.var.blue = {0, 8, 0};
          }),
     true, true, ""},
    {"Larger", Sized(640, 480, 16), false, true, ""},
    {"Smaller", Sized(320, 240, 16), false, false,
     "unsupported mode 320x240, 16 bits per pixel (smaller than 480x272)"},
    {"NarrowerOnly", Sized(479, 600, 16), false, false,
     "unsupported mode 479x600, 16 bits per pixel (smaller than 480x272; rotate=90 or rotate=270 "
     "turns the frame to fit)"},
    {"Depth8", Depth8(), false, false, "unsupported mode 480x272, 8 bits per pixel"},
    {"Xrgb1555",
     With(Panel(),
          [](Screen& s) {
            // The depth remains 16 bits, so the channel layout is all that tells this mode from
            // the panel's; the reason prints it as offset/length, here red 10/5.
            s.var.red = {10, 5, 0};
            s.var.green = {5, 5, 0};
          }),
     false, false, "unsupported mode 480x272, 16 bits per pixel (red 10/5, green 5/5, blue 0/5)"},
    {"DirectColour", With(Panel(), [](Screen& s) { s.fix.visual = FB_VISUAL_DIRECTCOLOR; }), false,
     false, "unsupported mode 480x272, 16 bits per pixel (not true colour)"},
    {"Grayscale", With(Panel(), [](Screen& s) { s.var.grayscale = 1; }), false, false,
     "unsupported mode 480x272, 16 bits per pixel (grayscale)"},
    {"Planes", With(Panel(), [](Screen& s) { s.fix.type = FB_TYPE_PLANES; }), false, false,
     "unsupported mode 480x272, 16 bits per pixel (not packed pixels)"},
    {"MemoryShort", With(Panel(), [](Screen& s) { s.fix.smem_len = 261119; }), false, false,
     "unsupported mode 480x272, 16 bits per pixel (the visible area leaves its 261119 bytes of "
     "memory)"},
    {"OffsetPastMemory", With(Panel(), [](Screen& s) { s.var.yoffset = 1; }), false, false,
     "unsupported mode 480x272, 16 bits per pixel (the visible area leaves its 261120 bytes of "
     "memory)"},
    {"LineTooShort", With(Panel(), [](Screen& s) { s.fix.line_length = 958; }), false, false,
     "unsupported mode 480x272, 16 bits per pixel (rows of 958 bytes are too short)"},
    // Left unset by some drivers: the virtual width gives it.
    {"LineLengthUnset", With(Panel(), [](Screen& s) { s.fix.line_length = 0; }), true, true, ""},
};

// Failures name the case rather than dump its bytes.
void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

// GoogleTest names the instantiated suite Modes/ReadMode, so the plain TEST cases below under
// ReadMode form a suite apart from it.
class ReadMode : public testing::TestWithParam<ModeCase> {};

TEST_P(ReadMode, DrivesWhatFitsEachSizeRuleAndSaysWhyNot) {
  const ModeCase& c = GetParam();
  FbMode mode;
  std::string reason;
  EXPECT_EQ(
      FbReadMode(c.screen.var, c.screen.fix, FbSizeRule::Exactly, Rotation::Deg0, mode, reason),
      c.exactly);
  // The exact rule may have just left its own reason, as for 640x480, which the at-least rule then
  // accepts with an expected reason of "".
  reason.clear();
  EXPECT_EQ(
      FbReadMode(c.screen.var, c.screen.fix, FbSizeRule::AtLeast, Rotation::Deg0, mode, reason),
      c.at_least);
  EXPECT_EQ(reason, c.reason);
}

// The case name becomes the end of the test's name, so names have to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, ReadMode, testing::ValuesIn(kModeCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The same 640x480 screen is accepted in the table under the at-least rule; here the exact rule's
// wording is checked, which the table does not do.
TEST(ReadMode, TheScanSaysALargerPanelIsNotTheFrameSize) {
  const Screen s = Sized(640, 480, 16);
  FbMode mode;
  std::string reason;
  EXPECT_FALSE(FbReadMode(s.var, s.fix, FbSizeRule::Exactly, Rotation::Deg0, mode, reason));
  EXPECT_EQ(reason, "unsupported mode 640x480, 16 bits per pixel (not 480x272)");
}

// The frame goes where the visible area is: its offsets and the row stride.
TEST(ReadMode, PlacesTheFrameAtTheVisibleAreaOfAPaddedVirtualScreen) {
  // Rows are 512 * 2 = 1024 bytes. The visible area ends at column 16 + 480 = 496 and row 10 + 272
  // = 282, inside the 512x300 virtual screen and its memory.
  Screen s = Panel();
  s.var.xres_virtual = 512;
  s.var.yres_virtual = 300;
  s.var.xoffset = 16;
  s.var.yoffset = 10;
  s.fix.line_length = 1024;
  s.fix.smem_len = 1024 * 300;
  FbMode mode;
  std::string reason;
  ASSERT_TRUE(FbReadMode(s.var, s.fix, FbSizeRule::Exactly, Rotation::Deg0, mode, reason))
      << reason;
  EXPECT_EQ(mode.visible.line_length, 1024u);
  EXPECT_EQ(mode.visible.x, 16u);
  EXPECT_EQ(mode.visible.y, 10u);
  EXPECT_EQ(mode.memory_bytes, 1024u * 300);
}

struct TurnedModeCase {
  const char* name;
  unsigned xres, yres;
  Rotation rotation;
  FbSizeRule rule;
  const char* reason;  // "" when driven
  // Measured on the device after turning. On 800x600 a quarter turn makes the frame 272x480, so 90
  // starts at y = 600 - 480 = 120 and 270 at x = 800 - 272 = 528; a half turn starts at 800 - 480
  // = 320 and 600 - 272 = 328.
  Corner at;           // where the turned frame's rectangle starts, when driven
};

// A named display is sized for the turned frame; the default scan never
// turns. A larger panel shows the picture in the corner the viewer sees as
// top-left: the device's bottom-left for 90, bottom-right for 180 and
// top-right for 270.
const TurnedModeCase kTurnedModeCases[] = {
    {"PortraitQuarter", 272, 480, Rotation::Deg90, FbSizeRule::AtLeast, "", {0, 0}},
    {"PortraitThreeQuarters", 272, 480, Rotation::Deg270, FbSizeRule::AtLeast, "", {0, 0}},
    {"PortraitUnturned",
     272,
     480,
     Rotation::Deg0,
     FbSizeRule::AtLeast,
     "unsupported mode 272x480, 16 bits per pixel (smaller than 480x272; rotate=90 or rotate=270 "
     "turns the frame to fit)",
     {}},
    {"PortraitHalf",
     272,
     480,
     Rotation::Deg180,
     FbSizeRule::AtLeast,
     "unsupported mode 272x480, 16 bits per pixel (smaller than 480x272; rotate=90 or rotate=270 "
     "turns the frame to fit)",
     {}},
    {"PortraitInTheScan",
     272,
     480,
     Rotation::Deg0,
     FbSizeRule::Exactly,
     "unsupported mode 272x480, 16 bits per pixel (not 480x272)",
     {}},
    {"LandscapeQuarter",
     480,
     272,
     Rotation::Deg90,
     FbSizeRule::AtLeast,
     "unsupported mode 480x272, 16 bits per pixel (smaller than 272x480)",
     {}},
    {"LandscapeHalf", 480, 272, Rotation::Deg180, FbSizeRule::AtLeast, "", {0, 0}},
    {"LargerUnturned", 800, 600, Rotation::Deg0, FbSizeRule::AtLeast, "", {0, 0}},
    {"LargerQuarter", 800, 600, Rotation::Deg90, FbSizeRule::AtLeast, "", {0, 120}},
    {"LargerHalf", 800, 600, Rotation::Deg180, FbSizeRule::AtLeast, "", {320, 328}},
    {"LargerThreeQuarters", 800, 600, Rotation::Deg270, FbSizeRule::AtLeast, "", {528, 0}},
};

void PrintTo(const TurnedModeCase& c, std::ostream* out) { *out << c.name; }

class ReadTurnedMode : public testing::TestWithParam<TurnedModeCase> {};

TEST_P(ReadTurnedMode, SizesTheDeviceForTheTurnedFrameAndPlacesItTopLeftForTheViewer) {
  const TurnedModeCase& c = GetParam();
  const Screen s = Sized(c.xres, c.yres, 16);
  FbMode mode;
  std::string reason;
  const bool driven = FbReadMode(s.var, s.fix, c.rule, c.rotation, mode, reason);
  EXPECT_EQ(reason, c.reason);
  // An empty reason in the table stands for a mode that is driven, so the result and the text have
  // to agree before the mode is used.
  ASSERT_EQ(driven, *c.reason == '\0');
  if (driven) {
    // The start row is a separate argument; passing the visible area's own row places the frame
    // where the screen shows now.
    const FbPlacement placement = FbFramePlacement(mode, mode.visible.y);
    EXPECT_EQ(placement.rotation, c.rotation);
    EXPECT_EQ(placement.x, c.at.x);
    EXPECT_EQ(placement.y, c.at.y);
    EXPECT_EQ(placement.line_length, c.xres * 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadTurnedMode, testing::ValuesIn(kTurnedModeCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The visible area's offsets and a second buffer move the turned frame as
// they move an unturned one.
TEST(ReadTurnedMode, FollowsTheVisibleAreaAndTheFrameStartRow) {
  // Two 272x480 buffers one above the other, in rows of 300 * 2 = 600 bytes. The turned frame
  // fills the visible area exactly, so the placement shows the bare offsets: x = 8 and the start
  // row.
  Screen s = Sized(272, 480, 16);
  s.var.xres_virtual = 300;
  s.var.yres_virtual = 2 * 480;
  s.var.xoffset = 8;
  s.fix.line_length = 600;
  s.fix.smem_len = 600 * 960;
  FbMode mode;
  std::string reason;
  ASSERT_TRUE(FbReadMode(s.var, s.fix, FbSizeRule::AtLeast, Rotation::Deg90, mode, reason))
      << reason;
  unsigned row = 0;
  ASSERT_TRUE(FbFrameStartRow(mode, 600 * 480, row, reason)) << reason;
  const FbPlacement placement = FbFramePlacement(mode, row);
  EXPECT_EQ(placement.x, 8u);
  EXPECT_EQ(placement.y, 480u);
  // Row 481 is a proper row start, but 481 + 480 = 961 runs past the 960 virtual rows.
  EXPECT_FALSE(FbFrameStartRow(mode, 600 * 481, row, reason));
}

// Two buffers: a 480x544 virtual screen of 960-byte rows, shown from row 0.
FbMode DoubleBuffered() {
  Screen s = Panel();
  s.var.yres_virtual = 544;
  s.fix.smem_len = 960 * 544;
  FbMode mode;
  std::string reason;
  // An ASSERT would not compile here, as it returns without a value and this function returns the
  // mode.
  EXPECT_TRUE(FbReadMode(s.var, s.fix, FbSizeRule::Exactly, Rotation::Deg0, mode, reason))
      << reason;
  return mode;
}

// A byte address from the start of the screen memory, tried on a double-buffered mode after the
// change. It is signed, so a negative address can be tried too.
struct StartCase {
  const char* name;
  void (*change)(FbMode&);
  std::int32_t address;
  bool accepted;
  unsigned row;        // when accepted
  const char* reason;  // when refused
};

// Lets a case without a change still hold a function, so the test calls it without a null check.
void Unchanged(FbMode&) {}

// With 960-byte rows, 261120 is row 272, the last that fits: 272 + 272 = 544 rows. Row 273 would
// need 545. Cutting memory to 543 rows, 521280 bytes, refuses row 272 although the virtual screen
// still has room for it.
const StartCase kStartCases[] = {
    {"ZeroIsTheVisibleArea", Unchanged, 0, true, 0, ""},
    {"ZeroFollowsTheFoundOffset", [](FbMode& m) { m.visible.y = 272; }, 0, true, 272, ""},
    {"SecondBuffer", Unchanged, 261120, true, 272, ""},
    {"OneRowDown", Unchanged, 960, true, 1, ""},
    {"NotRowAligned", Unchanged, 961, false, 0,
     "frame start address 961 is not the start of a row (rows are 960 bytes)"},
    {"Negative", Unchanged, -960, false, 0,
     "frame start address -960 is not the start of a row (rows are 960 bytes)"},
    {"PastTheVirtualScreen", Unchanged, 273 * 960, false, 0,
     "frame start address 262080 is row 273, past the last visible area of a 544-row virtual "
     "screen"},
    {"DeviceCannotPan", [](FbMode& m) { m.ypanstep = 0; }, 261120, false, 0,
     "frame start address 261120: the device cannot pan"},
    // Naming the row already shown needs no panning.
    {"ShownRowWithoutPanning",
     [](FbMode& m) {
       // The requested 261120 is row 272, equal to the row already visible, so a pan step of 0
       // does not stand in the way.
       m.ypanstep = 0;
       m.visible.y = 272;
     },
     261120, true, 272, ""},
    {"OffThePanStep", [](FbMode& m) { m.ypanstep = 2; }, 3 * 960, false, 0,
     "frame start address 2880: the device pans in steps of 2 rows"},
    {"MemoryShorterThanTheVirtualScreen", [](FbMode& m) { m.memory_bytes = 960 * 543; }, 261120,
     false, 0, "frame start address 261120 leaves the device's 521280 bytes of memory"},
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class FrameStart : public testing::TestWithParam<StartCase> {};

TEST_P(FrameStart, SelectsARowOfTheVirtualScreenOrRefuses) {
  const StartCase& c = GetParam();
  FbMode mode = DoubleBuffered();
  c.change(mode);
  // A value that no accepted case yields: finding it again after a refusal shows that the caller's
  // row was left untouched.
  unsigned row = 12345;
  std::string reason;
  ASSERT_EQ(FbFrameStartRow(mode, c.address, row, reason), c.accepted) << reason;
  if (c.accepted) {
    EXPECT_EQ(row, c.row);
  } else {
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(row, 12345u);
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, FrameStart, testing::ValuesIn(kStartCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
