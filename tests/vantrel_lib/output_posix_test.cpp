// What a file display's failed draw says and leaves, with the write made to
// fail part-way by a file size limit in a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "library_answer.h"
#include "library_calls.h"
#include "test_environment.h"
#include "test_files.h"
#include "test_frames.h"

namespace {

class FailedDrawTest : public ::testing::Test {
 protected:
  void UseDisplay(const std::string& kind, const std::string& target) {
    displays_.reset();
    displays_.emplace("VANTREL_DISPLAYS", (kind + ":" + target).c_str());
  }
  ScopedDir aside_;
  std::optional<ScopedSetting> displays_;
};

// Runs `work` in a child with standard error sent to `stderr_path`; answers
// its exit status, or -1 when it did not exit normally.
int RunInChild(const std::string& stderr_path, const std::function<int()>& work) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    _exit(work());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

struct FailureCase {
  const char* kind;
  bool limit_file_size;  // the write fails part-way with EFBIG
  const char* reason;    // the system's reason, as strerror words it
};

const FailureCase kFailureCases[] = {
    {"png", false, "No such file or directory"},
    {"raw", false, "No such file or directory"},
    {"png", true, "File too large"},
    {"raw", true, "File too large"},
};

constexpr rlim_t kFileSizeLimit = 64 * 1024;  // below both files' size

TEST_F(FailedDrawTest, SaysWhyAndLeavesThePreviousFileAndNoTemporary) {
  const std::vector<std::uint8_t> frame = RandomFrame(4);  // too random to compress
  const std::vector<std::uint8_t> previous = {'o', 'l', 'd', '\n'};
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(std::string(c.kind) + (c.limit_file_size ? " size limit" : " missing directory"));
    const ScopedDir out;
    const std::string target =
        c.limit_file_size ? out.File("d0.file") : out.File("missing/d0.file");
    if (c.limit_file_size) {
      ASSERT_TRUE(WriteBytes(target, previous));
    }
    UseDisplay(c.kind, target);
    const int drawn = RunInChild(aside_.File("stderr.txt"), [&] {
      if (c.limit_file_size) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {kFileSizeLimit, kFileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      // An exit status is not negative.
      return -DrawOnce(frame.data());
    });
    EXPECT_EQ(drawn, -AnswerCode(LibraryAnswer::DisplayFailed));
    const std::string printed = ReadText(aside_.File("stderr.txt"));
    EXPECT_EQ(Lines(printed).size(), 1u) << printed;
    EXPECT_EQ(
        printed.rfind("VANTREL_lib: display 0 (" + std::string(c.kind) + ":" + target + "): ", 0),
        0u)
        << printed;
    EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
    if (c.limit_file_size) {
      EXPECT_EQ(ReadBytes(target), previous);
      EXPECT_EQ(DirectoryEntries(out.path), std::vector<std::string>{"d0.file"});
    } else {
      EXPECT_EQ(DirectoryEntries(out.path), std::vector<std::string>());
    }
  }
}

}  // namespace
