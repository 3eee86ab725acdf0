// The library's complaint lines stay one line of bounded length with only
// printable ASCII in it, whatever the setting holds.
#include "complaint_text.h"

#include <gtest/gtest.h>

#include <string>

#include "library_calls.h"
#include "test_environment.h"
#include "test_files.h"
#include "test_frames.h"

namespace {

struct PrintableCase {
  std::string text;
  std::string printed;
};

const PrintableCase kPrintableCases[] = {
    {" ~az09\"\\", " ~az09\"\\"},
    {std::string("a\0b", 3), "a\\x00b"},
    {"\x1f\x7f\x80\xff", "\\x1f\\x7f\\x80\\xff"},
    {"\n\r\t\x1b[2J", "\\x0a\\x0d\\x09\\x1b[2J"},
    {"caf\xc3\xa9", "caf\\xc3\\xa9"},
};

TEST(ComplaintTextTest, BytesOutsidePrintableAsciiAreWrittenInHex) {
  for (const PrintableCase& c : kPrintableCases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(Printable(c.text), c.printed);
  }
}

TEST(ComplaintTextTest, ExcerptKeepsTheFirst200BytesThenSaysMoreFollowed) {
  EXPECT_EQ(Excerpt(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(Excerpt(std::string(200, 'a') + "b"), std::string(200, 'a') + "...");
  EXPECT_EQ(QuotedExcerpt(""), "\"\"");
}

constexpr std::size_t kHugeBytes = 100 * 1024;
// As huge as a setting can be everywhere: Windows holds at most 32767
// characters in an environment variable.
constexpr std::size_t kHugeSettingBytes = 30 * 1024;

// Whatever a reason quotes in its own words, the line stays bounded.
TEST(ComplaintTextTest, LineHoldsAtMost1000BytesOfTheMessageMadePrintable) {
  const std::string message = "\n" + std::string(kHugeBytes, 'r');
  EXPECT_EQ(ComplaintLine("P: ", message), "P: \\x0a" + std::string(999, 'r') + "...\n");
  EXPECT_EQ(ComplaintLine("P: ", "short"), "P: short\n");
}

TEST(ComplaintTextTest, HugeMalformedEntryGivesOneBoundedEscapedLine) {
  const std::string value = "\x01\xff" + std::string(kHugeSettingBytes, 'x');
  const ScopedSetting displays("VANTREL_DISPLAYS", ("png:/a,open=" + value).c_str());
  const std::string printed = CaptureStderr([] { EXPECT_EQ(VANTREL_GetNumberOfDisplays(), -1); });
  // 200 bytes of the entry ("png:/a,open=" and two bytes written as four
  // characters each), then 200 of the value.
  EXPECT_EQ(printed, "VANTREL_lib: cannot read VANTREL_DISPLAYS: entry \"png:/a,open=\\x01\\xff" +
                         std::string(186, 'x') +
                         "...\": open= needs a decimal 32-bit number, not \"\\x01\\xff" +
                         std::string(198, 'x') + "...\"\n");
}

TEST(ComplaintTextTest, DisplayWithAHugeTargetGivesOneBoundedEscapedLine) {
  const ScopedDir dir;
  const std::string level = "/" + std::string(100, 'm');
  const std::string missing = dir.path + "/\x1b" + level + level + level;
  const std::string target = missing + "/d0.png";
  const ScopedSetting displays("VANTREL_DISPLAYS", ("png:" + target).c_str());
  const std::vector<std::uint8_t> frame = RandomFrame(1);
  const std::string printed = CaptureStderr([&] { EXPECT_EQ(DrawOnce(frame.data()), -2); });
  const std::string shown = Printable(Excerpt(target));
  const std::string start =
      "VANTREL_lib: display 0 (png:" + shown + "): cannot create a file in " + shown + ": ";
  // Then the system's words (which differ between systems) and the line end.
  ASSERT_EQ(printed.substr(0, start.size()), start);
  ASSERT_EQ(printed.back(), '\n');
  const std::string words = printed.substr(start.size(), printed.size() - start.size() - 1);
  EXPECT_FALSE(words.empty());
  EXPECT_EQ(Printable(words), words);
}

}  // namespace
