// The trace never holds up or ends its caller: a FIFO without a reader, a
// full pipe and a reader that goes away drop lines, and the calls answer as
// they always do. A trace file is created 0644 before the umask.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "library_calls.h"
#include "test_environment.h"
#include "test_files.h"
#include "test_frames.h"
#include "test_waits.h"

namespace {

constexpr int kAnsweredAsUsual = 0;
constexpr int kAnsweredOtherwise = 1;

struct ChildEnd {
  int status = -1;  // exit status; -1 when it did not exit normally
  int signal = 0;   // the signal that ended it, if any
};

// Runs `work` in a child that is ended by SIGALRM if it hangs.
ChildEnd RunGuarded(const std::function<int()>& work) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    alarm(static_cast<unsigned>(kHangGuard.count()));  // the calls take microseconds
    _exit(work());
  }
  ChildEnd end;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child) {
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return end;
}

// The tool's sequence, checked call by call.
int CallsAnswerAsUsual() {
  const std::vector<std::uint8_t> frame = RandomFrame(1);
  const bool usual = VANTREL_GetNumberOfDisplays() == 1 && DrawOnce(frame.data()) == 0;
  return usual ? kAnsweredAsUsual : kAnsweredOtherwise;
}

// Everything that can be read from a FIFO now, without waiting.
std::string ReadAvailable(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got = read(fd, buffer, sizeof buffer); got > 0;
       got = read(fd, buffer, sizeof buffer)) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0); }
  int OpenReader() const { return open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

  ScopedDir dir_;
  std::string fifo_ = dir_.File("trace.fifo");
  ScopedSetting trace_{"VANTREL_TRACE", fifo_.c_str()};
  ScopedSetting displays_{"VANTREL_DISPLAYS", ("raw:" + dir_.File("d0.raw")).c_str()};
};

TEST_F(TraceTest, FifoWithoutReaderDropsTheLinesAndNeverBlocks) {
  const ChildEnd end = RunGuarded(CallsAnswerAsUsual);
  EXPECT_EQ(end.signal, 0) << "a call blocked on the FIFO";
  EXPECT_EQ(end.status, kAnsweredAsUsual);
  const int reader = OpenReader();
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ReadAvailable(reader), "");
  close(reader);
}

TEST_F(TraceTest, FullPipeDropsTheLinesAndNeverBlocks) {
  const int reader = OpenReader();
  ASSERT_GE(reader, 0);
  const int filler = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  std::size_t filled = 0;
  const char byte = 'f';
  while (write(filler, &byte, 1) == 1) {
    ++filled;
  }
  ASSERT_EQ(errno, EAGAIN);
  const ChildEnd end = RunGuarded(CallsAnswerAsUsual);
  EXPECT_EQ(end.signal, 0) << "a call blocked on the full pipe";
  EXPECT_EQ(end.status, kAnsweredAsUsual);
  EXPECT_EQ(ReadAvailable(reader), std::string(filled, byte)) << "no line, not part of one";
  close(filler);
  close(reader);
}

TEST_F(TraceTest, FifoWithAReaderGetsEveryLineWhole) {
  const int reader = OpenReader();
  ASSERT_GE(reader, 0);
  const ChildEnd end = RunGuarded(CallsAnswerAsUsual);
  EXPECT_EQ(end.status, kAnsweredAsUsual);
  const std::vector<std::string> expected = {
      "VANTREL_GetNumberOfDisplays() = 1",
      "VANTREL_GetDisplayConfiguration(0, cfg) = 0",
      "VANTREL_Open(cfg, 0) = 1",
      "VANTREL_SetAddress(cfg, 0) = 0",
      "VANTREL_SetFrameStartAddress(cfg, 0) = 0",
      "VANTREL_DrawFullScreen(cfg, frame) = 0",
      "VANTREL_Close(cfg) = 0",
  };
  EXPECT_EQ(Lines(ReadAvailable(reader)), expected);
  close(reader);
}

// A reader that comes and goes makes some writes fail with EPIPE, which
// raises SIGPIPE in the writer; the calls must neither die of it nor leave
// it pending. The race is hit many times over in this many calls.
constexpr int kRacedCalls = 3000;

TEST_F(TraceTest, ReaderThatGoesAwayNeitherKillsTheCallerNorLeavesSigpipePending) {
  const ChildEnd end = RunGuarded([&] {
    std::atomic<bool> done{false};
    std::thread reader([&] {
      while (!done) {
        const int fd = OpenReader();
        if (fd >= 0) {
          close(fd);
        }
      }
    });
    bool usual = true;
    for (int i = 0; i < kRacedCalls && usual; ++i) {
      usual = VANTREL_GetNumberOfDisplays() == 1;
    }
    done = true;
    reader.join();
    sigset_t pending;
    sigpending(&pending);
    return usual && sigismember(&pending, SIGPIPE) == 0 ? kAnsweredAsUsual : kAnsweredOtherwise;
  });
  EXPECT_EQ(end.signal, 0) << "ended by signal " << end.signal;
  EXPECT_EQ(end.status, kAnsweredAsUsual);
}

struct ModeCase {
  mode_t umask;
  mode_t mode;
};

const ModeCase kModeCases[] = {{022, 0644}, {077, 0600}, {0, 0644}};

TEST(TraceFileTest, IsCreated0644BeforeTheUmask) {
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(c.umask);
    const ScopedDir dir;
    const std::string path = dir.File("trace.txt");
    const ScopedSetting trace("VANTREL_TRACE", path.c_str());
    const mode_t old_umask = umask(c.umask);
    VANTREL_Close(nullptr);
    umask(old_umask);
    struct stat file;
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, c.mode);
    const std::vector<std::uint8_t> written = ReadBytes(path);
    EXPECT_EQ(std::string(written.begin(), written.end()), "VANTREL_Close(NULL) = -1\n");
  }
}

}  // namespace
