// The VANTREL_DISPLAYS setting: which lists are read, what they offer, and
// the one line a malformed list earns.
#include "display_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "library_answer.h"
#include "test_environment.h"
#include "vantrel_lib.h"

namespace {

// A malformed list answers -1, which cannot be confused with a count; an empty list is readable
// and answers 0.
constexpr std::int32_t kMalformed = AnswerCode(LibraryAnswer::Refused);

struct CountCase {
  const char* setting;
  // kMalformed here also tells the test to expect a complaint line.
  std::int32_t count;
};

// Empty entries are skipped: ";png:/a;;raw:/b;" splits into five pieces, of which two hold text,
// so the count is 2. One bad entry spoils the whole list, so "png:/a;bogus" is malformed and not
// 1. The open= limits are those of 32 bits: 2147483647 is read, 2147483648 is not. Device entries
// count whether or not the machine has the device.
const CountCase kCountCases[] = {
    {"", 0},
    {";;", 0},
    {"png:/tmp/a.png", 1},
    {";png:/a;;raw:/b;", 2},
    {"fb:/dev/fb0", 1},
    {"drm:/dev/dri/card0", 1},
    {"drm:/dev/dri/card0,connector=VGA-1,open=1", 1},
    {"drm:/dev/dri/card0,connector=", kMalformed},
    {"drm:/dev/dri/card0,connector=VGA-1,connector=VGA-1", kMalformed},
    {"fb:/dev/fb0,connector=VGA-1", kMalformed},
    {"png:/a,connector=VGA-1", kMalformed},
    {"png:/a,open=0", 1},
    {"png:/a,open=-2147483648", 1},
    {"png:/a,open=2147483647", 1},
    {"png:/a,open=2147483648", kMalformed},
    {"png:/a,open=-2147483649", kMalformed},
    {"png:/a,open=", kMalformed},
    {"png:/a,open=1x", kMalformed},
    {"png:/a,open=0x10", kMalformed},
    {"png:/a,open= 1", kMalformed},
    {"png:/a,open=1,open=1", kMalformed},
    {"png:/a,open", kMalformed},
    {"png:/a,mode=1", kMalformed},
    {"png:/a,", kMalformed},
    {"jpeg:/a", kMalformed},
    {":/a", kMalformed},
    {"png:", kMalformed},
    {"png:,open=1", kMalformed},
    {"png", kMalformed},
    {"png:/a;bogus", kMalformed},
    {"png:/a,open=1\n2", kMalformed},
    {"fb:/dev/fb0,rotate=90", 1},
    {"png:/a,rotate=0,open=0", 1},
    {"png:/a,rotate=45", kMalformed},
    {"png:/a,rotate=-90", kMalformed},
    {"png:/a,rotate=360", kMalformed},
    {"png:/a,rotate=090", kMalformed},
    {"png:/a,rotate=+90", kMalformed},
    {"png:/a,rotate= 90", kMalformed},
    {"png:/a,rotate=", kMalformed},
    {"png:/a,rotate", kMalformed},
    {"png:/a,rotate=90,rotate=90", kMalformed},
    {"png:/a,Rotate=90", kMalformed},
    {"raw:/a,rotate=90", kMalformed},
    {"raw:/a,rotate=0", kMalformed},
};

// Goes through the public call, so it covers reading the variable and printing the complaint as
// well as the parsing.
TEST(DisplayListTest, CountsReadableListsAndGivesOneLineForMalformedOnes) {
  for (const CountCase& c : kCountCases) {
    SCOPED_TRACE(c.setting);
    const ScopedSetting displays("VANTREL_DISPLAYS", c.setting);
    std::int32_t count = 0;
    const std::string printed = CaptureStderr([&] { count = VANTREL_GetNumberOfDisplays(); });
    EXPECT_EQ(count, c.count);
    if (c.count == kMalformed) {
      EXPECT_EQ(printed.rfind("VANTREL_lib: cannot read VANTREL_DISPLAYS: entry ", 0), 0u);
      // The first newline must be the last character, which makes it exactly one line even for the
      // entry with a newline inside. Empty output would also pass this comparison, both sides
      // being npos, but the prefix check above rules that out.
      EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
    } else {
      EXPECT_EQ(printed, "");
    }
  }
}

// The good first entry must not be blamed: the line quotes just the second one.
TEST(DisplayListTest, MalformedLineNamesTheEntryAndWhatIsWrong) {
  const ScopedSetting displays("VANTREL_DISPLAYS", "png:/a;jpeg:/b");
  const std::string printed = CaptureStderr([] { VANTREL_GetNumberOfDisplays(); });
  EXPECT_EQ(
      printed,
      "VANTREL_lib: cannot read VANTREL_DISPLAYS: entry \"jpeg:/b\": unknown kind \"jpeg\"\n");
}

struct RotateCase {
  const char* setting;
  // Holds the reason alone, without the "VANTREL_lib: cannot read VANTREL_DISPLAYS: " that the
  // library puts before it when printing.
  const char* problem;  // "" when the list is read
  // Not looked at when a problem is expected; those rows carry Deg0 as a filler.
  Rotation rotation;    // of the one entry, when read
};

// raw: keeps the frame's bytes as handed over, so even rotate=0 is refused.
const RotateCase kRotateCases[] = {
    {"png:/a", "", Rotation::Deg0},
    {"png:/a,rotate=0", "", Rotation::Deg0},
    {"fb:/dev/fb0,rotate=90", "", Rotation::Deg90},
    {"png:/a,open=-2,rotate=180", "", Rotation::Deg180},
    {"fb:/dev/fb1,rotate=270,open=1", "", Rotation::Deg270},
    {"png:/a,rotate=45", "entry \"png:/a,rotate=45\": rotate= needs 0, 90, 180 or 270, not \"45\"",
     Rotation::Deg0},
    {"fb:/f,rotate=0,rotate=0",
     "entry \"fb:/f,rotate=0,rotate=0\": option \"rotate\" is given twice", Rotation::Deg0},
    {"raw:/a,rotate=90",
     "entry \"raw:/a,rotate=90\": raw: displays keep the frame's bytes as handed over and take no "
     "rotate=",
     Rotation::Deg0},
    {"raw:/a,rotate=0",
     "entry \"raw:/a,rotate=0\": raw: displays keep the frame's bytes as handed over and take no "
     "rotate=",
     Rotation::Deg0},
    {"drm:/dev/dri/card0,rotate=90,connector=DPI-1", "", Rotation::Deg90},
    {"drm:/dev/dri/card0,rotate=180", "", Rotation::Deg180},
};

// Calls the parser directly, with no environment variable or captured output, since the rotation
// cannot be seen through the display count.
TEST(DisplayListTest, ReadsTheRotationOfKindsThatTurnAndRefusesItForRaw) {
  for (const RotateCase& c : kRotateCases) {
    SCOPED_TRACE(c.setting);
    std::vector<DisplayEntry> displays;
    std::string problem;
    const ListOutcome outcome = ReadDisplayList(c.setting, displays, problem);
    // Compared before the branch, so a list that is read must also leave the problem text empty.
    EXPECT_EQ(problem, c.problem);
    if (*c.problem == '\0') {
      ASSERT_EQ(outcome, ListOutcome::Read);
      // Has to stop the test on failure, because the next line indexes the first entry.
      ASSERT_EQ(displays.size(), 1u);
      EXPECT_EQ(displays[0].rotation, c.rotation);
    } else {
      EXPECT_EQ(outcome, ListOutcome::Malformed);
      // A refused list hands out no entries, so a caller cannot go on with half a list.
      EXPECT_TRUE(displays.empty());
    }
  }
}

TEST(DisplayListTest, MalformedListOffersNoDisplayToConfigure) {
  const ScopedSetting displays("VANTREL_DISPLAYS", "png:/a,open=x");
  // Starts zeroed so that any byte the refused call wrote would show in the comparison at the end.
  DisplayConfiguration record = {};
  std::int32_t answer = 0;
  // The complaint is captured only to keep it out of the test's own output; its text is checked
  // elsewhere.
  CaptureStderr([&] { answer = VANTREL_GetDisplayConfiguration(0, record.storage); });
  EXPECT_EQ(answer, AnswerCode(LibraryAnswer::Refused));
  const DisplayConfiguration untouched = {};
  EXPECT_EQ(std::memcmp(record.storage, untouched.storage, sizeof record.storage), 0);
}

TEST(DisplayListTest, ReadsKindTargetAndOpenAnswerInOrder) {
  std::vector<DisplayEntry> displays;
  std::string problem;
  // The list has an empty entry after the first, which must not take up an index: the raw: display
  // is number 1, not 2.
  ASSERT_EQ(
      ReadDisplayList(
          "png:/x/a.png;;raw:C:rel.raw,open=-3;fb:/dev/fb1,open=1;png:C:\\panel\\out.png,rotate=90",
          displays, problem),
      ListOutcome::Read);
  ASSERT_EQ(displays.size(), 4u);
  // Kinds are compared by address, so an entry has to point at the shared kind object itself and
  // not at a copy.
  EXPECT_EQ(displays[0].kind, &kPngDisplayKind);
  EXPECT_EQ(displays[0].target, "/x/a.png");
  // This entry has no open=, so 1 is the default; the third entry gets the same value by asking
  // for it.
  EXPECT_EQ(displays[0].open_answer, 1);
  EXPECT_EQ(displays[1].kind, &kRawDisplayKind);
  EXPECT_EQ(displays[1].target, "C:rel.raw");
  EXPECT_EQ(displays[1].open_answer, -3);
  EXPECT_EQ(displays[2].kind, &kFramebufferDisplayKind);
  EXPECT_EQ(displays[2].target, "/dev/fb1");
  EXPECT_EQ(displays[2].open_answer, 1);
  // A Windows path holds a ':' of its own: only the first one ends the kind.
  EXPECT_EQ(displays[3].kind, &kPngDisplayKind);
  EXPECT_EQ(displays[3].target, "C:\\panel\\out.png");
  EXPECT_EQ(displays[3].rotation, Rotation::Deg90);
}

// The connector comes after open= here, while another test puts it after rotate=: options are
// found by name and not by a fixed place.
TEST(DisplayListTest, ReadsTheConnectorOfADrmEntryAndRefusesItElsewhere) {
  std::vector<DisplayEntry> displays;
  std::string problem;
  ASSERT_EQ(ReadDisplayList("drm:/dev/dri/card1,open=1,connector=HDMI-A-2;drm:/dev/dri/card0",
                            displays, problem),
            ListOutcome::Read);
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0].kind, &kDrmDisplayKind);
  EXPECT_EQ(displays[0].target, "/dev/dri/card1");
  EXPECT_EQ(displays[0].connector, "HDMI-A-2");
  // An entry without connector= is still valid, and the empty name is how the caller can tell that
  // none was given.
  EXPECT_EQ(displays[1].connector, "");
  // The value is the same kind of name that a drm: entry accepts, so it is the kind before the
  // colon that gets this one refused.
  ASSERT_EQ(ReadDisplayList("fb:/dev/fb0,connector=VGA-1", displays, problem),
            ListOutcome::Malformed);
  EXPECT_EQ(
      problem,
      "entry \"fb:/dev/fb0,connector=VGA-1\": option \"connector\" is only for drm: displays");
}

}  // namespace
