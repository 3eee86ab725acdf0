// How a run of the built tool ends when its surroundings are hostile:
// standard descriptors closed, standard output that cannot be written, and
// the signals that end a run early.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_layout.h"
#include "test_files.h"
#include "test_images.h"
#include "test_waits.h"
#include "tool_run.h"
#include "tool_spawn_posix.h"

namespace {

// What each of descriptors 0, 1 and 2 of the tool is: closed, or a file.
struct Streams {
  const char* paths[3] = {"/dev/null", nullptr, nullptr};  // null: closed
};

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const Streams& streams) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) {
    if (streams.paths[fd] == nullptr) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else {
      posix_spawn_file_actions_addopen(&actions, fd, streams.paths[fd],
                                       fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
  }
  const pid_t pid = SpawnTool(args, env, actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The tool's wait status, or -1 when it did not end within `limit`.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  if (WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
    return status;
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

class RunEnd : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WritePpm(card, MakeTestCard(kFrameWidth, kFrameHeight))); }
  std::vector<std::string> Env(const std::string& displays) const {
    return {"VANTREL_TRACE=" + trace, "VANTREL_DISPLAYS=" + displays};
  }
  // Runs the tool to its end; the wait status.
  int RunToEnd(const std::vector<std::string>& args, const std::string& displays,
               const Streams& streams) {
    const pid_t pid = Spawn(args, Env(displays), streams);
    EXPECT_GT(pid, 0);
    return pid > 0 ? WaitFor(pid, kHangGuard) : -1;
  }

  ScopedDir dir;
  const std::string card = dir.File("card.ppm");
  const std::string trace = dir.File("trace");
  const std::string out = dir.File("out");
  const std::string err = dir.File("err");
};

// With any of the standard descriptors closed, the picture is still shown,
// exactly as with all three open.
TEST_F(RunEnd, ClosedStandardDescriptorsStillShowThePicture) {
  const std::string reference = dir.File("reference.png");
  Streams all_open;
  all_open.paths[1] = out.c_str();
  all_open.paths[2] = err.c_str();
  ASSERT_EQ(RunToEnd({card}, "png:" + reference, all_open), 0);
  const std::string expected = ReadText(reference);
  ASSERT_FALSE(expected.empty());

  for (unsigned closed = 1; closed < 8; ++closed) {
    SCOPED_TRACE("closed descriptors mask " + std::to_string(closed));
    Streams streams = all_open;
    for (int fd = 0; fd < 3; ++fd) {
      if ((closed & (1u << fd)) != 0) {
        streams.paths[fd] = nullptr;
      }
    }
    const std::string shown = dir.File("shown" + std::to_string(closed) + ".png");
    EXPECT_EQ(RunToEnd({card}, "png:" + shown, streams), 0);
    EXPECT_EQ(ReadText(shown), expected);
    if (streams.paths[1] != nullptr) {
      EXPECT_EQ(ReadText(out), "Showing file: " + card + "\n");
    }
  }
}

// With descriptor 2 closed, the library's complaint about a failed draw
// goes nowhere: not into the trace, which is the first file it opens.
TEST_F(RunEnd, ComplaintWithStandardErrorClosedReachesNoFile) {
  Streams streams;
  streams.paths[1] = out.c_str();
  streams.paths[2] = nullptr;
  const std::string unwritable = dir.File("missing/shown.png");
  EXPECT_EQ(RunToEnd({card}, "png:" + unwritable, streams), 0);
  const std::vector<std::string> lines = ReadLines(trace);
  ASSERT_EQ(lines.size(), 7u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("VANTREL_", 0), 0u) << line;
  }
  EXPECT_EQ(lines[5], "VANTREL_DrawFullScreen(cfg, frame) = -2");
}

// Output lost at exit is a failure, said once on standard error.
TEST_F(RunEnd, UnwritableStandardOutputFailsTheRun) {
  Streams streams;
  streams.paths[1] = "/dev/full";
  streams.paths[2] = err.c_str();
  const int status = RunToEnd({card}, "png:" + dir.File("shown.png"), streams);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadText(err),
            "vantrel_showimage: cannot write to standard output: No space left on device\n");
}

// Every process but this one that holds `path` open.
std::vector<std::string> HoldersOf(const std::string& path) {
  std::vector<std::string> holders;
  const std::string self = std::to_string(getpid());
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) {
      continue;
    }
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", error)) {
      if (std::filesystem::read_symlink(fd.path(), error) == path) {
        holders.push_back(pid);
      }
    }
  }
  return holders;
}

// A signal while the decoder is stalled (an empty PICT file keeps it busy
// until its CPU limit, seconds later): the decoder is ended, the display
// closed, the announcement written, and the tool ends by that signal, long
// before the decode's limits would have ended it.
class Interrupted : public RunEnd, public ::testing::WithParamInterface<int> {};

TEST_P(Interrupted, ClosesTheDisplayAndEndsByTheSignal) {
  const std::string stalling = dir.File("stalling.pct");
  ASSERT_TRUE(WriteBytes(stalling, {}));
  Streams streams;
  streams.paths[1] = out.c_str();
  streams.paths[2] = err.c_str();
  const pid_t pid = Spawn({stalling}, Env("png:" + dir.File("shown.png")), streams);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForTheOpen(trace)) << "the display was never opened";
  ASSERT_EQ(ReadLines(trace).size(), 3u);
  ASSERT_TRUE(WaitUntil([&] { return !HoldersOf(stalling).empty(); }))
      << "the decoder is not stalled on the picture";

  ASSERT_EQ(kill(pid, GetParam()), 0);
  const int status = WaitFor(pid, kSoonerThanTheDecodeLimits);
  ASSERT_NE(status, -1) << "the tool did not end soon after the signal";
  ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  const std::vector<std::string> lines = ReadLines(trace);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.back(), "VANTREL_Close(cfg) = 0");
  EXPECT_EQ(ReadText(out), "Showing file: " + stalling + "\n");
  EXPECT_EQ(ReadText(err), "");
  EXPECT_TRUE(HoldersOf(stalling).empty()) << "a decoder still holds the picture";
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& test) { return std::string(strsignal(test.param)); });

}  // namespace
