// Replacing a file display's file, both ways the new contents can be
// written: whose permissions the new file gets, what becomes of a symlink,
// the longest name a target can have, and that a failure leaves nothing.
#include "file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "test_files.h"

namespace {

const TemporaryWay kWays[] = {TemporaryWay::Unnamed, TemporaryWay::Named};

const char* WayName(TemporaryWay way) { return way == TemporaryWay::Unnamed ? "unnamed" : "named"; }

const std::vector<std::uint8_t> kNewContents = {'n', 'e', 'w', '\n'};
const std::vector<std::uint8_t> kOldContents = {'o', 'l', 'd', '\n'};

bool Replace(const std::string& path, TemporaryWay way, std::string& reason) {
  return ReplaceFileContents(path, kNewContents.data(), kNewContents.size(), reason, way);
}

struct FileState {
  bool exists = false;
  bool regular = false;
  mode_t mode = 0;
  uid_t owner = 0;
};

FileState StateOf(const std::string& path) {
  struct stat file;
  if (lstat(path.c_str(), &file) != 0) {
    return {};
  }
  return {true, S_ISREG(file.st_mode), file.st_mode & 07777, file.st_uid};
}

// Sets the process's umask until the end of the scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

enum class Before { Nothing, OwnFile, SymlinkToOwnFile };

struct ModeCase {
  const char* name;
  Before before;
  mode_t old_mode;  // of the file there, or the symlink's target
  mode_t umask;
  mode_t new_mode;
};

const ModeCase kModeCases[] = {
    {"new file", Before::Nothing, 0, 022, 0644},
    {"new file, strict umask", Before::Nothing, 0, 077, 0600},
    {"own file 0600 kept", Before::OwnFile, 0600, 022, 0600},
    {"own file 0666 kept past the umask", Before::OwnFile, 0666, 022, 0666},
    {"symlink to a 0600 file", Before::SymlinkToOwnFile, 0600, 022, 0644},
    {"symlink to a 0666 file, strict umask", Before::SymlinkToOwnFile, 0666, 077, 0600},
};

TEST(FileReplaceTest, NewFileTakesOnlyThisUsersRegularFilesMode) {
  for (const TemporaryWay way : kWays) {
    for (const ModeCase& c : kModeCases) {
      SCOPED_TRACE(std::string(WayName(way)) + ": " + c.name);
      const ScopedDir dir;
      const std::string path = dir.File("d0.png");
      const std::string linked = dir.File("linked");
      if (c.before != Before::Nothing) {
        const std::string& old = c.before == Before::OwnFile ? path : linked;
        ASSERT_TRUE(WriteBytes(old, kOldContents));
        ASSERT_EQ(chmod(old.c_str(), c.old_mode), 0);
      }
      if (c.before == Before::SymlinkToOwnFile) {
        ASSERT_EQ(symlink("linked", path.c_str()), 0);
      }
      std::string reason;
      {
        const ScopedUmask mask(c.umask);
        ASSERT_TRUE(Replace(path, way, reason)) << reason;
      }
      const FileState now = StateOf(path);
      EXPECT_TRUE(now.regular) << "a symlink is replaced by the new file";
      EXPECT_EQ(now.mode, c.new_mode);
      EXPECT_EQ(ReadBytes(path), kNewContents);
      if (c.before == Before::SymlinkToOwnFile) {
        EXPECT_EQ(ReadBytes(linked), kOldContents) << "the symlink's target is left alone";
        EXPECT_EQ(StateOf(linked).mode, c.old_mode);
      }
      const std::size_t expected_entries = c.before == Before::SymlinkToOwnFile ? 2 : 1;
      EXPECT_EQ(DirectoryEntries(dir.path).size(), expected_entries) << "nothing else left";
    }
  }
}

constexpr uid_t kOtherUser = 65534;  // nobody

// A file another user made, writable by all, in a directory both may write
// (a sticky /tmp): the picture must not stay writable by that user.
TEST(FileReplaceTest, AnotherUsersFileGivesAFile0644OfThisUser) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "making a file of another user needs root";
  }
  for (const TemporaryWay way : kWays) {
    SCOPED_TRACE(WayName(way));
    const ScopedDir dir;
    const std::string path = dir.File("d0.png");
    ASSERT_TRUE(WriteBytes(path, kOldContents));
    ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    std::string reason;
    const ScopedUmask mask(022);
    ASSERT_TRUE(Replace(path, way, reason)) << reason;
    const FileState now = StateOf(path);
    EXPECT_EQ(now.mode, 0644u);
    EXPECT_EQ(now.owner, geteuid());
    EXPECT_EQ(ReadBytes(path), kNewContents);
  }
}

TEST(FileReplaceTest, TargetNameOfTheFullNameLimitIsWritten) {
  for (const TemporaryWay way : kWays) {
    SCOPED_TRACE(WayName(way));
    const ScopedDir dir;
    const std::string name(NAME_MAX, 'n');
    for (int draw = 0; draw < 2; ++draw) {  // a new file, then a replaced one
      std::string reason;
      ASSERT_TRUE(Replace(dir.File(name), way, reason)) << reason;
    }
    EXPECT_EQ(DirectoryEntries(dir.path), std::vector<std::string>{name});
    EXPECT_EQ(ReadBytes(dir.File(name)), kNewContents);
  }
}

// What a draw killed between naming its file and renaming it leaves, and
// what must survive the next draw's clean-up: a hidden file still locked
// (another draw at work), names of another form, symlinks, others' files.
TEST(FileReplaceTest, NextDrawRemovesLeftoversOfKilledDrawsAndNothingElse) {
  for (const TemporaryWay way : kWays) {
    SCOPED_TRACE(WayName(way));
    const ScopedDir dir;
    std::vector<std::string> kept = {".vantrel.locked00", ".vantrel.short", ".vantrel.symlnk00",
                                     "d0.png", "notes"};
    for (const char* name : {".vantrel.abcdefgh", ".vantrel.locked00", ".vantrel.short", "notes"}) {
      ASSERT_TRUE(WriteBytes(dir.File(name), kOldContents));
    }
    ASSERT_EQ(symlink("notes", dir.File(".vantrel.symlnk00").c_str()), 0);
    if (geteuid() == 0) {
      ASSERT_TRUE(WriteBytes(dir.File(".vantrel.others00"), kOldContents));
      ASSERT_EQ(chown(dir.File(".vantrel.others00").c_str(), kOtherUser, kOtherUser), 0);
      kept.push_back(".vantrel.others00");
    }
    const int held = open(dir.File(".vantrel.locked00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::string reason;
    EXPECT_TRUE(Replace(dir.File("d0.png"), way, reason)) << reason;
    close(held);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(DirectoryEntries(dir.path), kept);
    EXPECT_EQ(ReadBytes(dir.File("notes")), kOldContents);
  }
}

// Lowers the file size limit below the new contents' size until the end of
// the scope, with SIGXFSZ ignored so that the write fails with EFBIG.
class ScopedFileSizeLimit {
 public:
  ScopedFileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {1, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit old_ = {};
  sighandler_t old_handler_ = SIG_DFL;
};

enum class Failure { WriteTooLarge, TargetIsADirectory };

struct FailureCase {
  const char* name;
  Failure failure;
  const char* reason;  // the start of the reason, and the system's words
};

const FailureCase kFailureCases[] = {
    {"write fails", Failure::WriteTooLarge, "cannot write the new file: File too large"},
    {"rename fails", Failure::TargetIsADirectory,
     "cannot put the new file in place: Is a directory"},
};

TEST(FileReplaceTest, FailureSaysWhyAndLeavesOnlyWhatWasThere) {
  for (const TemporaryWay way : kWays) {
    for (const FailureCase& c : kFailureCases) {
      SCOPED_TRACE(std::string(WayName(way)) + ": " + c.name);
      const ScopedDir dir;
      const std::string path = dir.File("d0.png");
      if (c.failure == Failure::TargetIsADirectory) {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        ASSERT_TRUE(WriteBytes(dir.File("d0.png/inside"), kOldContents));
      } else {
        ASSERT_TRUE(WriteBytes(path, kOldContents));
      }
      std::string reason;
      bool replaced = true;
      if (c.failure == Failure::WriteTooLarge) {
        const ScopedFileSizeLimit limit;
        replaced = Replace(path, way, reason);
      } else {
        replaced = Replace(path, way, reason);
      }
      EXPECT_FALSE(replaced);
      EXPECT_EQ(reason, c.reason);
      EXPECT_EQ(DirectoryEntries(dir.path), std::vector<std::string>{"d0.png"});
      if (c.failure == Failure::WriteTooLarge) {
        EXPECT_EQ(ReadBytes(path), kOldContents);
      }
    }
  }
}

}  // namespace
