// The built tool with the stand-in device library, as a user runs it:
// standard output byte for byte, exit status, the library's call trace and
// what reached the virtual displays.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <optional>

#include "frame_layout.h"
#include "library_trace.h"
#include "test_files.h"
#include "test_images.h"
#include "tool_run.h"

namespace {

// The calls of a trace without their results, which are the library's own
// beyond the count and the open.
std::vector<std::string> Calls(const std::vector<std::string>& trace) {
  // A line without " = " is kept whole, because find then gives npos and substr takes everything.
  std::vector<std::string> calls;
  for (const std::string& line : trace) {
    calls.push_back(line.substr(0, line.find(" = ")));
  }
  return calls;
}

// Picks calls by their position in ShownTrace(), the seven-line trace of a successful run, so each
// step must be from 0 to 6. Step 2 is the open, 5 the draw and 6 the close; {0, 1, 2, 6} is
// therefore a run that opens and closes but never draws.
std::vector<std::string> CallsOf(std::initializer_list<int> steps) {
  std::vector<std::string> calls;
  for (int step : steps) {
    calls.push_back(Calls(ShownTrace())[static_cast<std::size_t>(step)]);
  }
  return calls;
}

class Tool : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test goes on without its card.
  void SetUp() override { ASSERT_TRUE(WritePpm(card, MakeTestCard(kFrameWidth, kFrameHeight))); }
  // Without a value, no VANTREL_DISPLAYS entry is passed at all; an empty string passes the
  // variable with an empty value. The tests need both cases.
  ToolRun Run(const std::vector<std::string>& args, std::optional<std::string> displays) {
    std::vector<std::string> env = {"VANTREL_TRACE=" + trace};
    if (displays) {
      env.push_back("VANTREL_DISPLAYS=" + *displays);
    }
    return RunTool(args, env);
  }
  std::vector<std::string> Trace() const { return ReadLines(trace); }

  // Members are initialised in the order they are declared: dir must come before the paths built
  // from it, and shown before display.
  ScopedDir dir;
  const std::string card = dir.File("card.ppm");
  const std::string trace = dir.File("trace");
  const std::string shown = dir.File("shown.png");
  const std::string display = "png:" + shown;
};

struct PathCase {
  const char* name;
  // The parameters are built before any fixture has its directory, so the path can only be
  // completed inside the test.
  std::string path;  // a leading "@" stands for the test's directory
  // Null where no file is to be made.
  std::function<bool(const std::string&)> write;
  std::string message;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class UnshowablePicture : public Tool, public ::testing::WithParamInterface<PathCase> {};

// After a failed preparation the display is still closed, and never drawn on.
TEST_P(UnshowablePicture, IsReportedAndTheDisplayClosed) {
  std::string path = GetParam().path;
  // The empty path is itself a case, so it is ruled out before its first character is read.
  // "@/missing.png" becomes dir.path followed by "/missing.png".
  if (!path.empty() && path[0] == '@') {
    path.replace(0, 1, dir.path);
  }
  if (GetParam().write) {
    ASSERT_TRUE(GetParam().write(path));
  }
  const ToolRun run = Run({path}, display);
  EXPECT_EQ(run.out, "Showing file: " + path + "\n" + GetParam().message);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Calls(Trace()), CallsOf({0, 1, 2, 6}));
  EXPECT_EQ(access(shown.c_str(), F_OK), -1);
}

// Unlike "NULL dib?\n", this message ends without a newline, and the output is compared exactly.
const std::string kSizeMessage = "Image size needs to be 480 x 272 pixels";
// The wide and high cards are each one pixel over in a single direction. Portrait has the right
// number of pixels, 130560, with its sides swapped, so a check of the total alone would let it
// through.
INSTANTIATE_TEST_SUITE_P(
    Paths, UnshowablePicture,
    ::testing::Values(
        PathCase{"Missing", "@/missing.png", nullptr, "NULL dib?\n"},
        PathCase{"Empty", "", nullptr, "NULL dib?\n"},
        PathCase{"Garbage", "@/garbage.bmp",
                 [](auto& p) { return WriteBytes(p, std::vector<std::uint8_t>(100, 7)); },
                 "NULL dib?\n"},
        PathCase{"OneColumnTooMany", "@/wide.ppm",
                 [](auto& p) { return WritePpm(p, MakeTestCard(481, 272)); }, kSizeMessage},
        PathCase{"OneRowTooMany", "@/high.ppm",
                 [](auto& p) { return WritePpm(p, MakeTestCard(480, 273)); }, kSizeMessage},
        PathCase{"Portrait", "@/portrait.ppm",
                 [](auto& p) { return WritePpm(p, MakeTestCard(272, 480)); }, kSizeMessage}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Tool, ShowsAPictureAndClosesTheDisplay) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{card}, std::vector<std::string>{card, "ignored", "too"}}) {
    // Removed before each pass, so that the trace compared below can only come from this run.
    unlink(trace.c_str());
    const ToolRun run = Run(args, display);
    EXPECT_EQ(run.out, "Showing file: " + card + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Trace(), ShownTrace());
  }
}

// 1023 bytes is the longest path the tool takes, and it is used whole.
TEST_F(Tool, ShowsAPictureNamedByAPathOf1023Bytes) {
  // The padding fills the path to exactly 1023 bytes, whatever the length of the directory's name.
  // The subtraction is unsigned, so card must not be longer than that.
  std::string padding(1023 - card.size(), '/');
  // Every second slash becomes a dot, and the bound leaves the last character a slash: five
  // characters give "/././" and four give "/.//".
  for (std::size_t i = 1; i + 1 < padding.size(); i += 2) {
    padding[i] = '.';  // "/./././" ... names the same directory
  }
  // The padding goes between the directory and the rest of card's path, so the lengths add up to
  // 1023 and the name still leads to the same file.
  const std::string longest = dir.path + padding + card.substr(dir.path.size());
  ASSERT_EQ(longest.size(), 1023u);
  const ToolRun run = Run({longest}, display);
  EXPECT_EQ(run.out, "Showing file: " + longest + "\n");
  EXPECT_EQ(run.status, 0);
}

TEST_F(Tool, WithoutAPathPrintsUsageAndTouchesNoDisplay) {
  const ToolRun run = Run({}, display);
  EXPECT_EQ(run.out,
            "Give the file name as a parameter.\nExample: vantrel_showimage myimage.bmp\n");
  // Status 2 marks arguments the tool refuses; runs that fail later, on the display or the
  // picture, end with 1.
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Trace().empty());
}

TEST_F(Tool, RefusesAPathOf1024BytesBeforeAnyDisplayCall) {
  // One byte over the longest accepted path. The refusal comes before the "Showing file" line, so
  // that line must be missing from the output.
  const ToolRun run = Run({std::string(1024, 'a')}, display);
  EXPECT_EQ(run.out, "File name is too long (at most 1023 bytes)\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Trace().empty());
}

// With no display the picture file is never opened, whatever it is.
TEST_F(Tool, WithNoDisplayLeavesThePictureUntouched) {
  struct DisplayCase {
    std::optional<std::string> displays;
    const char* count;
  };
  // An empty display list and an unset one both count 0, while an unknown kind gives -1; the tool
  // must treat the negative count as no display too.
  for (const DisplayCase& c : {DisplayCase{std::string(), "0"}, DisplayCase{std::nullopt, "0"},
                               DisplayCase{std::string("nosuchkind:x"), "-1"}}) {
    unlink(trace.c_str());
    // Non-blocking, because the expected outcome is that no event is waiting, and a blocking read
    // would then hang. The watch is added after SetUp has written the card, so only later accesses
    // are recorded.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(inotify_add_watch(watch, card.c_str(), IN_OPEN | IN_ACCESS), 0);
    const ToolRun run = Run({card}, c.displays);
    // Must have room for a whole event: inotify also fails a read into too small a buffer, and
    // that -1 would look like an untouched picture.
    char event[4096];
    EXPECT_EQ(read(watch, event, sizeof event), -1) << "the picture was opened";
    close(watch);
    EXPECT_EQ(run.out, "Showing file: " + card + "\nNo displays found\n\r");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Trace(),
              std::vector<std::string>{"VANTREL_GetNumberOfDisplays() = " + std::string(c.count)});
  }
}

// A failed open is reported, but the picture is still prepared and handed
// over, and the display closed.
TEST_F(Tool, AfterAFailedOpenStillMakesEveryCall) {
  // 2 is among the failures, so a tool that took any positive or any non-zero answer as success
  // would not pass.
  for (const char* answer : {"0", "2", "-5"}) {
    unlink(trace.c_str());
    const ToolRun run = Run({card}, display + ",open=" + answer);
    EXPECT_EQ(run.out, "Showing file: " + card + "\nUnable to open display\n\r");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = Trace();
    // Compared without results, since the open's answer differs from that of a successful run; it
    // is checked by itself below.
    EXPECT_EQ(Calls(lines), Calls(ShownTrace()));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], std::string("VANTREL_Open(cfg, 0) = ") + answer);
    EXPECT_EQ(access(shown.c_str(), F_OK), -1) << "nothing is drawn on an unopened display";
  }
}

TEST_F(Tool, AFailedOpenThenABadPictureIsReportedTwice) {
  // The failed open does not stop the run, so both messages appear, in the order of the steps.
  // Only the picture's failure leaves out the draw.
  const ToolRun run = Run({dir.File("missing.png")}, display + ",open=0");
  EXPECT_EQ(run.out,
            "Showing file: " + dir.File("missing.png") + "\nUnable to open display\n\rNULL dib?\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Calls(Trace()), CallsOf({0, 1, 2, 6}));
}

// Only display 0 is drawn on; the raw file is the frame exactly as handed
// over and the PNG its 5-6-5 colours widened to 8 bits.
TEST_F(Tool, DrawsTheExpectedFrameOnDisplayZeroOnly) {
  const std::string raw = dir.File("shown.raw");
  const std::string second = dir.File("second.png");
  const ToolRun run = Run({card}, "raw:" + raw + ";png:" + second);
  ASSERT_EQ(run.status, 0);
  const Picture picture = MakeTestCard(kFrameWidth, kFrameHeight);
  const std::vector<std::uint8_t> expected = ExpectedFrame(picture);
  EXPECT_TRUE(ReadBytes(raw) == expected);
  EXPECT_EQ(access(second.c_str(), F_OK), -1);

  ASSERT_EQ(Run({card}, display).status, 0);
  const PngFile png = ReadPng(shown);
  const std::vector<std::uint8_t>& rgb = png.rgb;
  ASSERT_EQ(png.width, 480u);
  ASSERT_EQ(png.height, 272u);
  ASSERT_EQ(rgb.size(), 480u * 272u * 3u);
  // A fixed value, independent of the helpers used below: the card's first pixel is pure red,
  // which would show swapped colour channels or a 5-bit 31 not widened to 255.
  EXPECT_EQ(std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 3),
            (std::vector<std::uint8_t>{255, 0, 0}));
  // The frame has two bytes a pixel and the PNG data three, both without gaps between rows. Pixel
  // 480, the first of the second row, is at byte 960 of the frame and byte 1440 of rgb. The size
  // check above keeps these reads within rgb.
  for (std::size_t i = 0; i < expected.size() / 2; ++i) {
    const Rgb widened = Widen565(FrameWord(&expected[2 * i]));
    const std::uint8_t want[3] = {widened.r, widened.g, widened.b};
    // Fatal, so that a wrong frame reports its first bad pixel rather than up to 130560 of them.
    ASSERT_TRUE(std::equal(want, want + 3, rgb.begin() + static_cast<std::ptrdiff_t>(3 * i)))
        << "pixel " << i;
  }
}

}  // namespace
