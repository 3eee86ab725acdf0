// Files made to hurt a decoder: each run ends within the decode deadline
// with a message, prints nothing on standard error and closes the display.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "test_files.h"
#include "test_images.h"
#include "tool_run.h"

namespace {

// A GIF, a format FreeImage cannot read a header of alone, whose only image
// declares 65535 x 65535 pixels over one empty code block.
std::vector<std::uint8_t> GiantGif() {
  return {'G',  'I',  'F',  '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
          0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,  // descriptor
          0x08, 0x02, 0x00, 0x01, 0x00, 0x3B};
}

struct HostileCase {
  const char* name;
  const char* file;
  std::function<bool(const std::string&)> write;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

bool ConvertWithImageMagick(const std::string& arguments) {
  return system(("convert " + arguments + " 2>/dev/null").c_str()) == 0;
}

class HostileFile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, EndsWithAnAnswerAndTheDisplayClosed) {
  ScopedDir dir;
  const std::string path = dir.File(GetParam().file);
  if (!GetParam().write(path)) {
    GTEST_SKIP() << "could not make the file (ImageMagick missing?)";
  }
  const std::string trace = dir.File("trace");
  const ToolRun run =
      RunTool({path}, {"VANTREL_DISPLAYS=raw:" + dir.File("shown.raw"), "VANTREL_TRACE=" + trace});
  const std::string announced = "Showing file: " + path + "\n";
  const bool refused =
      run.status == 1 && (run.out == announced + "NULL dib?\n" ||
                          run.out == announced + "Image size needs to be 480 x 272 pixels");
  const bool shown = run.status == 0 && run.out == announced;  // a picture after all
  EXPECT_TRUE(refused || shown) << run.status << " " << run.out;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = ReadLines(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "VANTREL_Close(cfg) = 0");
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFile,
    ::testing::Values(
        // Each of these loops for ever in the decoder.
        HostileCase{"EmptyPict", "empty.pct", [](auto& p) { return WriteBytes(p, {}); }},
        HostileCase{"TwoByteWbmp", "two.wbmp",
                    [](auto& p) {
                      return WriteBytes(p, {0, 0});
                    }},
        // Blocks the decoder's open for ever without using any CPU time: only
        // the wall-clock deadline ends it.
        HostileCase{"FifoWithoutWriter", "pipe.png",
                    [](auto& p) { return mkfifo(p.c_str(), 0600) == 0; }},
        HostileCase{"GiantGif", "giant.gif", [](auto& p) { return WriteBytes(p, GiantGif()); }},
        HostileCase{"SixteenBitPsd", "deep.psd",
                    [](auto& p) {
                      return WritePpm(p + ".ppm", MakeTestCard(480, 272)) &&
                             ConvertWithImageMagick(p + ".ppm -depth 16 " + p);
                    }}),
    [](const auto& test) { return std::string(test.param.name); });

// The 18-byte header of a 480 x 272 TGA, 24 bits, top row first, of
// `type` (2 plain, 10 run-length), and no pixels after it: FreeImage's
// run-length reader would take them from its own memory, a different frame
// on each run.
std::vector<std::uint8_t> TgaHeaderOnly(int type) {
  return {0, 0, static_cast<std::uint8_t>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x01, 0x10, 0x01, 24, 0x20};
}

TEST(PictureWithoutItsData, IsRefusedOnEveryRun) {
  ScopedDir dir;
  for (const int type : {2, 10}) {
    const std::string path = dir.File("empty" + std::to_string(type) + ".tga");
    ASSERT_TRUE(WriteBytes(path, TgaHeaderOnly(type)));
    for (int run = 0; run < 4; ++run) {
      const ToolRun shown = RunTool({path}, {"VANTREL_DISPLAYS=raw:" + dir.File("shown.raw")});
      EXPECT_EQ(shown.out, "Showing file: " + path + "\nNULL dib?\n") << "type " << type;
      EXPECT_EQ(shown.status, 1);
    }
  }
  EXPECT_EQ(access(dir.File("shown.raw").c_str(), F_OK), -1) << "nothing was drawn";
}

}  // namespace
