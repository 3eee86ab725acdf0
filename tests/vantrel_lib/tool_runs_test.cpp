// The built tool with the stand-in library, as a hostile user runs it: a
// trace that is a FIFO nobody reads, and runs killed at random moments
// while they write a png: picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "frame_layout.h"
#include "test_files.h"
#include "test_images.h"
#include "test_waits.h"
#include "tool_run.h"
#include "tool_spawn_posix.h"

namespace {

using Clock = std::chrono::steady_clock;

// Opens a reader on `fifo` if the run has not ended in time, so that a run
// blocked on the FIFO goes on and the test reports it instead of hanging.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(std::string fifo) : fifo_(std::move(fifo)), thread_([this] { Watch(); }) {}
  ~FifoWatchdog() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      ended_ = true;
    }
    woken_.notify_one();
    thread_.join();
    if (reader_ >= 0) {
      close(reader_);
    }
  }
  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;
  bool fired() const { return reader_ >= 0; }

 private:
  void Watch() {
    std::unique_lock<std::mutex> hold(lock_);
    if (!woken_.wait_for(hold, kHangGuard, [this] { return ended_; })) {
      reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
  }
  std::string fifo_;
  std::mutex lock_;
  std::condition_variable woken_;
  bool ended_ = false;
  int reader_ = -1;
  std::thread thread_;
};

TEST(ToolRunsTest, FifoTraceWithoutReaderNeitherHoldsUpNorChangesTheRun) {
  const ScopedDir dir;
  const std::string picture = dir.File("card.png");
  ASSERT_TRUE(WritePng(picture, MakeTestCard(kFrameWidth, kFrameHeight)));
  const std::string fifo = dir.File("trace.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string shown = dir.File("shown.raw");
  ToolRun run;
  bool hung = false;
  {
    FifoWatchdog watchdog(fifo);
    run = RunTool({picture}, {"VANTREL_DISPLAYS=raw:" + shown, "VANTREL_TRACE=" + fifo});
    hung = watchdog.fired();
  }
  EXPECT_FALSE(hung) << "the run waited for a reader of its trace";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Showing file: " + picture + "\n");
  EXPECT_EQ(run.err, "");
  const std::vector<std::uint8_t> expected = ExpectedFrame(MakeTestCard(kFrameWidth, kFrameHeight));
  EXPECT_TRUE(ReadBytes(shown) == expected) << "the picture is drawn all the same";
}

// Starts the tool on `picture` with display 0 a png: file at `target`, its
// output thrown away; answers its process id, or -1.
pid_t StartTool(const std::string& picture, const std::string& target) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const pid_t pid = SpawnTool({picture}, {"VANTREL_DISPLAYS=png:" + target}, actions);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs the tool to its end; answers its wait status.
int RunToEnd(const std::string& picture, const std::string& target) {
  const pid_t pid = StartTool(picture, target);
  int status = -1;
  if (pid > 0) {
    waitpid(pid, &status, 0);
  }
  return status;
}

std::size_t HiddenFiles(const std::string& path) {
  const std::vector<std::string> names = DirectoryEntries(path);
  return static_cast<std::size_t>(std::count_if(
      names.begin(), names.end(), [](const std::string& name) { return name.rfind(".", 0) == 0; }));
}

bool IsWholePng(const std::string& path) {
  const PngFile png = ReadPng(path);
  return png.read && png.width == kFrameWidth && png.height == kFrameHeight;
}

// Enough killed runs to land in every stage of a run many times over,
// within a bounded time.
constexpr int kKilledRuns = 150;
constexpr auto kKillingTime = std::chrono::seconds(60);

TEST(ToolRunsTest, RunsKilledAtRandomMomentsLeaveOnlyAWholePicture) {
  const ScopedDir pictures;
  const ScopedDir shown;  // holds the target and nothing else
  const std::string picture = pictures.File("card.png");
  ASSERT_TRUE(WritePng(picture, MakeTestCard(kFrameWidth, kFrameHeight)));
  const std::string target = shown.File("shown.png");
  // One whole run first: its picture is what every killed run must leave,
  // and its length sets the span the kills are spread over.
  const Clock::time_point started = Clock::now();
  const int status = RunToEnd(picture, target);
  const auto run_length = Clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(IsWholePng(target));
  const std::vector<std::uint8_t> whole = ReadBytes(target);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(run_length);
  std::mt19937 random(7);
  std::uniform_int_distribution<std::chrono::microseconds::rep> moment(0, span.count());
  const Clock::time_point deadline = Clock::now() + kKillingTime;
  int killed = 0;
  for (; killed < kKilledRuns && Clock::now() < deadline; ++killed) {
    const pid_t pid = StartTool(picture, target);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(ReadBytes(target) == whole) << "after killed run " << killed;
    // A kill between naming the new file and renaming it can leave it, for
    // the next draw to remove; a file left by any other moment stays.
    EXPECT_LE(HiddenFiles(shown.path), 1u) << "after killed run " << killed;
  }
  EXPECT_GT(killed, 0);
  ASSERT_EQ(WEXITSTATUS(RunToEnd(picture, target)), 0);
  EXPECT_EQ(DirectoryEntries(shown.path), std::vector<std::string>{"shown.png"});
  EXPECT_TRUE(ReadBytes(target) == whole);
}

}  // namespace
