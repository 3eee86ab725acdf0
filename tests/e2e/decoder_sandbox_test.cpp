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
#include <future>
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

bool Convert(const std::string& from, const std::string& to, const std::string& options = "") {
  return std::system(("convert " + from + " " + options + " " + to + " 2>/dev/null").c_str()) == 0;
}

struct FormatCase {
  const char* name;
  const char* file;
  const char* options;  // for ImageMagick; null: written by hand
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatUnderFilter : public ::testing::TestWithParam<FormatCase> {
 protected:
  // Writes the test card in the case's format; false where it cannot.
  bool WriteCard(const std::string& path) const {
    const std::string source = dir.File("card.ppm");
    if (!WritePpm(source, card)) {
      return false;
    }
    if (GetParam().options != nullptr) {
      return Convert(source, path, GetParam().options);
    }
    // Written by hand, with the 40-byte header: 5-5-5 as BI_RGB, 5-6-5 as
    // bit fields.
    BmpForm form;
    form.pixels = IsCase("Bmp565") ? BmpPixels::Masks565 : BmpPixels::Rgb555;
    return WriteBytes(path, BmpBytes(card, form));
  }
  static bool IsCase(const char* name) { return std::string(GetParam().name) == name; }

  ScopedDir dir;
  const Picture card = MakeTestCard(kFrameWidth, kFrameHeight);
};

// No false kill: each format the tests make shows the frame FreeImage makes
// of it in-process, byte for byte.
TEST_P(FormatUnderFilter, ShowsTheFrameOfTheInProcessDecode) {
  const std::string path = dir.File(GetParam().file);
  if (!WriteCard(path)) {
    GTEST_SKIP() << "ImageMagick could not write it";
  }
  const std::vector<std::uint8_t> expected = InProcessFrame(path);
  ASSERT_EQ(expected.size(), kFrameBytes) << "FreeImage does not read it in-process either";
  const ToolRun run = RunTool({path}, {"VANTREL_DISPLAYS=raw:" + dir.File("shown.raw")});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(ReadBytes(dir.File("shown.raw")) == expected);
  if (IsCase("Bmp565")) {
    EXPECT_TRUE(expected == ExpectedFrame(card)) << "5-6-5 words pass through unchanged";
  }
}

// What one run of the tool answered: its output and the frame it drew.
struct Answer {
  std::string out;
  std::vector<std::uint8_t> frame;  // empty where none was drawn
  bool operator==(const Answer& other) const { return out == other.out && frame == other.frame; }
};

Answer ShowWithTool(const std::string& path, const std::string& raw) {
  unlink(raw.c_str());
  const ToolRun run = RunTool({path}, {"VANTREL_DISPLAYS=raw:" + raw});
  return Answer{run.out, ReadBytes(raw)};
}

// Three runs at once: a loader that loops at the end (PICT's, XBM's) then
// costs the decode's processor limit once, not three times.
std::vector<Answer> ShowThreeTimes(const std::string& path, const ScopedDir& dir) {
  std::vector<std::future<Answer>> runs;
  for (const char* raw : {"shown-1.raw", "shown-2.raw", "shown-3.raw"}) {
    runs.push_back(std::async(std::launch::async, ShowWithTool, path, dir.File(raw)));
  }
  std::vector<Answer> answers;
  for (std::future<Answer>& run : runs) {
    answers.push_back(run.get());
  }
  return answers;
}

// A copy cut short, from its first bytes to all but its last, is refused,
// or shows the whole file's frame (its last bytes held no pixel), the same
// on every run: each run's decoder has its memory laid out afresh, so that
// a frame built of anything but the file would differ. libjpeg ends a cut
// JPEG with grey of its own, the same every time.
TEST_P(FormatUnderFilter, ACutCopyShowsNothingButTheFile) {
  const std::string whole = dir.File(GetParam().file);
  if (!WriteCard(whole)) {
    GTEST_SKIP() << "ImageMagick could not write it";
  }
  const std::vector<std::uint8_t> bytes = ReadBytes(whole);
  const std::vector<std::uint8_t> whole_frame = InProcessFrame(whole);
  ASSERT_EQ(whole_frame.size(), kFrameBytes);
  const std::size_t size = bytes.size();
  const std::string cut = dir.File(std::string("cut-") + GetParam().file);
  for (const std::size_t length : {std::size_t{8}, std::size_t{18}, std::size_t{40}, std::size_t{100},
                                   size / 4, size / 2, size * 9 / 10, size - 1}) {
    ASSERT_TRUE(WriteBytes(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() +
                                                          static_cast<std::ptrdiff_t>(length))));
    const std::vector<Answer> answers = ShowThreeTimes(cut, dir);
    const Answer& first = answers[0];
    for (const Answer& other : answers) {
      EXPECT_TRUE(other == first) << "cut to " << length;
    }
    const std::string announced = "Showing file: " + cut + "\n";
    if (first.out == announced + "NULL dib?\n") {
      continue;
    }
    EXPECT_EQ(first.out, announced) << "cut to " << length;
    EXPECT_TRUE(IsCase("Jpeg") || first.frame == whole_frame) << "cut to " << length;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatUnderFilter,
    ::testing::Values(
        FormatCase{"Png", "card.png", ""}, FormatCase{"Png16", "card16.png", "-depth 16"},
        FormatCase{"Jpeg", "card.jpg", ""},
        FormatCase{"Bmp24", "card.bmp", "-define bmp:format=bmp3"},
        FormatCase{"Bmp124", "card124.bmp", ""},
        FormatCase{"Bmp555", "card555.bmp", nullptr}, FormatCase{"Bmp565", "card565.bmp", nullptr},
        FormatCase{"Gif", "card.gif", ""}, FormatCase{"Tiff", "card.tif", ""},
        FormatCase{"Tiff16", "card16.tif", "-depth 16"}, FormatCase{"Tga", "card.tga", ""},
        FormatCase{"TgaRle", "card-rle.tga", "-compress rle"},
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
