#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "complaint_text.h"
#include "file_replace.h"

namespace {

// Permissions for a file nobody had before, and for one this user did not
// own: the umask still applies, as to any file a program creates.
constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

// A short hidden name, whatever the target's length: a target name may use
// the whole 255 bytes a name can have. Directory listings skip it.
constexpr const char* kHiddenPrefix = ".vantrel.";
constexpr std::size_t kHiddenLetters = 8;
constexpr int kNameAttempts = 100;

enum class Outcome { Replaced, Failed, Unsupported };

// The system's message for errno; a file's failures get no hint about
// device access, unlike the device kinds' reasons.
std::string FileReason(const std::string& what) {
  return what + ": " + std::generic_category().message(errno);
}

struct Target {
  std::string directory;  // "." when the path names no directory
  std::string name;       // the path's last component
};

Target SplitTarget(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {".", path};
  }
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// Names at most an excerpt of the directory: a path can be long, a
// complaint line cannot.
std::string CannotCreate(const Target& target) {
  return FileReason("cannot create a file in " + Excerpt(target.directory));
}

struct NewMode {
  mode_t mode;
  bool exact;  // set as it is, past the umask: the replaced file's own
};

// The replaced file's permissions only when it is this user's regular file:
// neither a symlink's target nor someone else's file decides who may write
// the picture.
NewMode ModeFor(int directory, const std::string& name) {
  struct stat old;
  if (fstatat(directory, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
      old.st_uid == geteuid()) {
    return {old.st_mode & kPermissionBits, true};
  }
  return {kNewFileMode, false};
}

// Random letters from the kernel; where it gives none, from the clock and
// the process id (a name taken already is simply tried again).
std::string HiddenName() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kHiddenLetters];
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t mixed =
        static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 20U);
    for (unsigned char& byte : random) {
      byte = static_cast<unsigned char>(mixed);
      mixed = mixed * 6364136223846793005ULL + 1442695040888963407ULL;
    }
  }
  std::string name = kHiddenPrefix;
  for (const unsigned char byte : random) {
    name += kLetters[byte % (sizeof kLetters - 1)];
  }
  return name;
}

bool IsHiddenName(const char* name) {
  const std::size_t prefix = std::strlen(kHiddenPrefix);
  return std::strncmp(name, kHiddenPrefix, prefix) == 0 &&
         std::strlen(name) == prefix + kHiddenLetters;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A hidden file of ours is locked from before it has its name until it is
// renamed onto the target or removed, so that one nobody holds is what a
// killed draw left: a kill can land between linking and renaming.
void RemoveIfLeftover(int directory, const char* name) {
  struct stat named;
  if (fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
      named.st_uid != geteuid()) {
    return;
  }
  const int fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  struct stat held;
  if (fstat(fd, &held) == 0 && SameFile(held, named) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named)) {
    unlinkat(directory, name, 0);
  }
  close(fd);
}

// Removes the hidden files killed draws left in the directory. Nothing else
// is touched: only regular files of this user with the hidden names' form.
void RemoveLeftovers(int directory) {
  const int listing = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) {
    return;
  }
  DIR* const entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  for (const dirent* entry = readdir(entries); entry != nullptr; entry = readdir(entries)) {
    if (IsHiddenName(entry->d_name)) {
      RemoveIfLeftover(directory, entry->d_name);
    }
  }
  closedir(entries);
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      errno = written == 0 ? EIO : errno;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool Fill(int fd, NewMode mode, const std::uint8_t* data, std::size_t size, std::string& reason) {
  if (mode.exact && fchmod(fd, mode.mode) != 0) {
    reason = FileReason("cannot set the new file's permissions");
    return false;
  }
  if (!WriteAll(fd, data, size)) {
    reason = FileReason("cannot write the new file");
    return false;
  }
  return true;
}

bool RenameOnto(int directory, const std::string& hidden, const Target& target,
                std::string& reason) {
  if (renameat(directory, hidden.c_str(), directory, target.name.c_str()) == 0) {
    return true;
  }
  // Removed before the reason is made, which allocates and so may throw.
  const int error = errno;
  unlinkat(directory, hidden.c_str(), 0);
  errno = error;
  reason = FileReason("cannot put the new file in place");
  return false;
}

// Gives the unnamed file `fd` a hidden name. /proc/self/fd works for any
// user; AT_EMPTY_PATH is the way where /proc is not mounted (it needs
// CAP_DAC_READ_SEARCH). ENOENT both ways: no way to name it here.
Outcome LinkHidden(int fd, int directory, std::string& hidden) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    hidden = HiddenName();
    if (linkat(AT_FDCWD, self.c_str(), directory, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return Outcome::Replaced;
    }
    if (errno == ENOENT && linkat(fd, "", directory, hidden.c_str(), AT_EMPTY_PATH) == 0) {
      return Outcome::Replaced;
    }
    if (errno != EEXIST) {
      return errno == ENOENT ? Outcome::Unsupported : Outcome::Failed;
    }
  }
  return Outcome::Failed;
}

// The file has no name until it is whole, so a process killed while writing
// it leaves nothing. A kill between the two calls that name it and rename it
// leaves it under its hidden name, for the next draw here to remove.
Outcome ReplaceUnnamed(int directory, const Target& target, NewMode mode, const std::uint8_t* data,
                       std::size_t size, std::string& reason) {
  const int fd = openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode.mode);
  if (fd < 0) {
    // What a file system or a kernel without O_TMPFILE answers.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      return Outcome::Unsupported;
    }
    reason = CannotCreate(target);
    return Outcome::Failed;
  }
  // Locked before it has a name, so that no other draw takes it for a leftover.
  if (flock(fd, LOCK_EX) != 0) {
    reason = CannotCreate(target);
    close(fd);
    return Outcome::Failed;
  }
  Outcome outcome = Fill(fd, mode, data, size, reason) ? Outcome::Replaced : Outcome::Failed;
  std::string hidden;
  if (outcome == Outcome::Replaced) {
    outcome = LinkHidden(fd, directory, hidden);
    if (outcome == Outcome::Failed) {
      reason = FileReason("cannot put the new file in place");
    }
  }
  if (outcome == Outcome::Replaced && !RenameOnto(directory, hidden, target, reason)) {
    outcome = Outcome::Failed;
  }
  // Local file systems, the only ones with O_TMPFILE, report write errors
  // on write, not on close; a file left unnamed vanishes with the descriptor.
  close(fd);
  return outcome;
}

// Creates and locks a file under a new hidden name; -1 when it cannot. A
// file another draw removed as a leftover before it was locked, or that
// someone else locked first, is given up for another name.
int CreateHidden(int directory, NewMode mode, std::string& hidden) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    hidden = HiddenName();
    const int fd = openat(directory, hidden.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode.mode);
    if (fd < 0 && errno != EEXIST) {
      return -1;
    }
    if (fd < 0) {
      continue;
    }
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct stat held;
    struct stat named;
    const bool ours = fstat(fd, &held) == 0 &&
                      fstatat(directory, hidden.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                      SameFile(held, named);
    if (locked && ours) {
      return fd;
    }
    if (ours) {
      unlinkat(directory, hidden.c_str(), 0);
    }
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

bool ReplaceNamed(int directory, const Target& target, NewMode mode, const std::uint8_t* data,
                  std::size_t size, std::string& reason) {
  std::string hidden;
  const int fd = CreateHidden(directory, mode, hidden);
  if (fd < 0) {
    reason = CannotCreate(target);
    return false;
  }
  // A second descriptor holds the lock until the rename, while closing the
  // first reports what a network file system could not write back.
  const int holder = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  bool filled = holder >= 0 && Fill(fd, mode, data, size, reason);
  if (holder < 0) {
    reason = CannotCreate(target);
  }
  if (close(fd) != 0 && filled) {
    reason = FileReason("cannot write the new file");
    filled = false;
  }
  if (!filled) {
    unlinkat(directory, hidden.c_str(), 0);
  }
  const bool replaced = filled && RenameOnto(directory, hidden, target, reason);
  if (holder >= 0) {
    close(holder);
  }
  return replaced;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::uint8_t* data, std::size_t size,
                         std::string& reason, TemporaryWay way) {
  const Target target = SplitTarget(path);
  // Every step works in the one directory found now, even if it is renamed.
  const int directory = open(target.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    reason = CannotCreate(target);
    return false;
  }
  RemoveLeftovers(directory);
  const NewMode mode = ModeFor(directory, target.name);
  Outcome outcome = Outcome::Unsupported;
  if (way == TemporaryWay::Unnamed) {
    outcome = ReplaceUnnamed(directory, target, mode, data, size, reason);
  }
  if (outcome == Outcome::Unsupported) {
    outcome = ReplaceNamed(directory, target, mode, data, size, reason) ? Outcome::Replaced
                                                                        : Outcome::Failed;
  }
  close(directory);
  return outcome == Outcome::Replaced;
}
