// The tool's decoding child as it really runs: every format shows the same
// frame under the filter as decoded in-process, the running child holds
// only its picture, and a tool killed at any moment leaves no decoder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "frame_decode.h"
#include "test_files.h"
#include "test_frames.h"
#include "test_images.h"
#include "test_waits.h"
#include "tool_run.h"
#include "tool_spawn_posix.h"

namespace {

// The frame FreeImage makes of the file in this process, unconfined: what
// the confined child must hand over byte for byte.
std::vector<std::uint8_t> InProcessFrame(const std::string& path) {
  static FreeImageCalls fi;
  static const bool loaded = LoadFreeImageCalls(fi);
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  std::FILE* picture = loaded ? std::fopen(path.c_str(), "rbe") : nullptr;
  if (picture == nullptr) {
    return {};
  }
  const bool ready =
      DecodeFrame(fi, picture, path.c_str(), frame.data()) == FrameOutcome::FrameReady;
  std::fclose(picture);
  return ready ? frame : std::vector<std::uint8_t>{};
}

void PutLittle(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

// A 16-bit BMP with the 40-byte header, bottom row first: 5-5-5 as BI_RGB,
// 5-6-5 as BI_BITFIELDS with its three masks. Written by hand, since
// ImageMagick writes 16-bit BMPs with a header Debian's FreeImage refuses.
std::vector<std::uint8_t> SixteenBitBmp(const Picture& picture, bool five_six_five) {
  const std::uint32_t masks = five_six_five ? 12 : 0;
  const std::uint32_t offset = 14 + 40 + masks;
  const auto row_bytes = static_cast<std::uint32_t>(picture.width * 2);
  std::vector<std::uint8_t> bmp = {'B', 'M'};
  PutLittle(bmp, offset + row_bytes * static_cast<std::uint32_t>(picture.height), 4);
  PutLittle(bmp, 0, 4);
  PutLittle(bmp, offset, 4);
  PutLittle(bmp, 40, 4);
  PutLittle(bmp, static_cast<std::uint32_t>(picture.width), 4);
  PutLittle(bmp, static_cast<std::uint32_t>(picture.height), 4);
  PutLittle(bmp, 1, 2);
  PutLittle(bmp, 16, 2);
  PutLittle(bmp, five_six_five ? 3 : 0, 4);  // BI_BITFIELDS or BI_RGB
  for (int field = 0; field < 5; ++field) {
    PutLittle(bmp, 0, 4);  // image size, resolutions, palette counts
  }
  if (five_six_five) {
    for (std::uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) {
      PutLittle(bmp, mask, 4);
    }
  }
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      const Rgb p = picture.pixels[PixelIndex(picture, x, y)];
      const std::uint32_t r = p.r, g = p.g, b = p.b;
      const std::uint32_t word =
          five_six_five ? To565(p) : ((r >> 3u) << 10u) | ((g >> 3u) << 5u) | (b >> 3u);
      PutLittle(bmp, word, 2);
    }
  }
  return bmp;
}

bool Convert(const std::string& from, const std::string& to, const std::string& options = "") {
  return std::system(("convert " + from + " " + options + " " + to + " 2>/dev/null").c_str()) == 0;
}

struct FormatCase {
  const char* name;
  const char* file;
  const char* options;  // for ImageMagick; null: written by hand
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatUnderFilter : public ::testing::TestWithParam<FormatCase> {};

// No false kill: each format the tests make shows the frame FreeImage makes
// of it in-process, byte for byte.
TEST_P(FormatUnderFilter, ShowsTheFrameOfTheInProcessDecode) {
  ScopedDir dir;
  const Picture card = MakeTestCard(kFrameWidth, kFrameHeight);
  const std::string path = dir.File(GetParam().file);
  const std::string source = dir.File("card.ppm");
  ASSERT_TRUE(WritePpm(source, card));
  if (GetParam().options == nullptr) {
    ASSERT_TRUE(WriteBytes(path, SixteenBitBmp(card, std::string(GetParam().name) == "Bmp565")));
  } else if (!Convert(source, path, GetParam().options)) {
    GTEST_SKIP() << "ImageMagick could not write it";
  }
  const std::vector<std::uint8_t> expected = InProcessFrame(path);
  ASSERT_EQ(expected.size(), kFrameBytes) << "FreeImage does not read it in-process either";
  const ToolRun run = RunTool({path}, {"VANTREL_DISPLAYS=raw:" + dir.File("shown.raw")});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(ReadBytes(dir.File("shown.raw")) == expected);
  if (std::string(GetParam().name) == "Bmp565") {
    EXPECT_TRUE(expected == ExpectedFrame(card)) << "5-6-5 words pass through unchanged";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatUnderFilter,
    ::testing::Values(
        FormatCase{"Png", "card.png", ""}, FormatCase{"Png16", "card16.png", "-depth 16"},
        FormatCase{"Jpeg", "card.jpg", ""},
        FormatCase{"Bmp24", "card.bmp", "-define bmp:format=bmp3"},
        FormatCase{"Bmp555", "card555.bmp", nullptr}, FormatCase{"Bmp565", "card565.bmp", nullptr},
        FormatCase{"Gif", "card.gif", ""}, FormatCase{"Tiff", "card.tif", ""},
        FormatCase{"Tiff16", "card16.tif", "-depth 16"}, FormatCase{"Tga", "card.tga", ""},
        FormatCase{"Ppm", "card2.ppm", ""}, FormatCase{"Pgm", "card.pgm", ""},
        FormatCase{"Psd", "card.psd", ""}, FormatCase{"Pcx", "card.pcx", ""},
        FormatCase{"Jp2", "card.jp2", ""}, FormatCase{"J2k", "card.j2k", ""},
        FormatCase{"Webp", "card.webp", ""}, FormatCase{"Sgi", "card.sgi", ""},
        FormatCase{"SunRaster", "card.ras", ""}, FormatCase{"Xpm", "card.xpm", ""},
        FormatCase{"Exr", "card.exr", ""}, FormatCase{"Hdr", "card.hdr", ""},
        FormatCase{"Pfm", "card.pfm", ""}, FormatCase{"Dds", "card.dds", ""},
        FormatCase{"Pict", "card.pict", ""}, FormatCase{"Wbmp", "card.wbmp", ""},
        FormatCase{"Iff", "card.iff", ""}, FormatCase{"Xbm", "card.xbm", ""}),
    [](const auto& test) { return std::string(test.param.name); });

// Starts the tool on `picture` with a raw display, `secret` (unless -1)
// inherited on descriptor 9 and standard output on /dev/null; its pid.
pid_t StartTool(const std::string& picture, const std::string& display, int secret) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (secret >= 0) {
    posix_spawn_file_actions_adddup2(&actions, secret, 9);
  }
  const pid_t pid = SpawnTool({picture}, {"VANTREL_DISPLAYS=raw:" + display}, actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The tool's one child, once it is there; 0 if none appears.
pid_t ChildOf(pid_t tool) {
  const std::string children =
      "/proc/" + std::to_string(tool) + "/task/" + std::to_string(tool) + "/children";
  pid_t child = 0;
  WaitUntil([&] {
    std::istringstream listed(ReadText(children));
    return static_cast<bool>(listed >> child);
  });
  return child;
}

std::string StatusLine(pid_t pid, const std::string& field) {
  std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) {
      return line.substr(line.find_first_not_of(" \t", field.size() + 1));
    }
  }
  return "";
}

// The targets of a process's descriptors.
std::multiset<std::string> DescriptorTargets(pid_t pid) {
  std::multiset<std::string> targets;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& name : DirectoryEntries(folder)) {
    char target[512] = {};
    if (readlink((folder + "/" + name).c_str(), target, sizeof(target) - 1) > 0) {
      targets.insert(target);
    }
  }
  return targets;
}

// An empty PICT keeps FreeImage's reader looping, so the child stays in its
// decode, filtered, long enough to be looked at from outside.
TEST(DecodingChild, RunsFilteredHoldingOnlyThePictureAndItsReport) {
  ScopedDir dir;
  const std::string picture = dir.File("empty.pct");
  ASSERT_TRUE(WriteBytes(picture, {}));
  ASSERT_TRUE(WriteBytes(dir.File("secret"), {1}));
  const int secret = open(dir.File("secret").c_str(), O_RDONLY | O_CLOEXEC);
  const pid_t tool = StartTool(picture, dir.File("shown.raw"), secret);
  close(secret);
  ASSERT_GT(tool, 0);
  const pid_t child = ChildOf(tool);
  ASSERT_GT(child, 0);
  // Under its filter long before its deadline: the child's set-up takes
  // milliseconds. (Gone, it answers "".)
  WaitUntil([&] {
    const std::string mode = StatusLine(child, "Seccomp");
    return mode == "2" || mode.empty();
  });
  EXPECT_EQ(StatusLine(child, "Seccomp"), "2");
  EXPECT_EQ(StatusLine(child, "NoNewPrivs"), "1");
  const std::multiset<std::string> targets = DescriptorTargets(child);
  EXPECT_EQ(targets.count("/dev/null"), 3u);
  EXPECT_EQ(targets.count(picture), 1u);
  EXPECT_EQ(targets.size(), 5u) << "the three, the picture and the report";
  // The frame block is the one shared mapping, shown as "/dev/zero".
  const std::string maps = ReadText("/proc/" + std::to_string(child) + "/maps");
  EXPECT_EQ(maps.find(dir.path), std::string::npos) << "a file of the test is mapped";
  for (const char* device : {"/dev/fb", "/dev/dri"}) {
    EXPECT_EQ(maps.find(device), std::string::npos) << device;
  }
  kill(tool, SIGKILL);
  waitpid(tool, nullptr, 0);
}

// Processes whose command line names `path`: the tool, or a decoding child
// forked from it.
int ProcessesNaming(const std::string& path) {
  int found = 0;
  for (const std::string& name : DirectoryEntries("/proc")) {
    const std::string cmdline = ReadText("/proc/" + name + "/cmdline");
    found += cmdline.find(path) != std::string::npos ? 1 : 0;
  }
  return found;
}

// Processor time a process used, in seconds.
double ProcessorSeconds(const rusage& usage) {
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A tool killed at a random moment of its start, its fork or its decode
// leaves no decoder running. This process adopts the decoders of the
// killed tools (as their subreaper) and reaps each as it ends: one that ran
// on after its tool would loop in the empty PICT until its CPU limit, while
// one ended with its tool has used milliseconds: each must end having used
// less than half that limit, whatever the machine's speed.
TEST(DecodingChild, NeverOutlivesAToolKilledAtAnyMoment) {
  ScopedDir dir;
  const std::string picture = dir.File("empty.pct");
  ASSERT_TRUE(WriteBytes(picture, {}));
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> microseconds(0, 4000);
  constexpr int kKilledRuns = 400;  // every moment of a run many times over
  for (int run = 0; run < kKilledRuns; ++run) {
    const pid_t tool = StartTool(picture, dir.File("shown.raw"), -1);
    ASSERT_GT(tool, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
    kill(tool, SIGKILL);
    waitpid(tool, nullptr, 0);
  }
  int adopted = 0;
  int ran_on = 0;
  WaitUntil([&] {
    int status = 0;
    rusage usage = {};
    pid_t ended = 0;
    while ((ended = wait4(-1, &status, WNOHANG, &usage)) > 0) {
      ++adopted;
      ran_on += ProcessorSeconds(usage) >= kDecodeCpuSeconds / 2.0 ? 1 : 0;
    }
    return ended < 0;  // none left
  });
  EXPECT_EQ(ran_on, 0) << "of " << adopted << " decoders that outlived their tool";
  EXPECT_EQ(ProcessesNaming(picture), 0) << "decoders left running";
}

}  // namespace
