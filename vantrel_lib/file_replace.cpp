#include "file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace {

// Permissions for a file nobody had before: mkstemp's own 0600 would hide
// the picture from other users.
constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

std::string SystemReason(const std::string& what) {
  return what + ": " + std::generic_category().message(errno);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// A hidden name in the target's directory, so that the rename stays within
// one file system and directory listings skip the file being written.
std::string TemporaryTemplate(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name) + "." + path.substr(name) + ".XXXXXX";
}

// The replaced file keeps its permissions.
mode_t ModeFor(const std::string& path) {
  struct stat old;
  return stat(path.c_str(), &old) == 0 ? (old.st_mode & kPermissionBits) : kNewFileMode;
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

// Fills and closes the temporary file; false with `reason` on any failure.
bool FillTemporary(int fd, const std::string& path, const std::uint8_t* data, std::size_t size,
                   std::string& reason) {
  bool filled = true;
  if (fchmod(fd, ModeFor(path)) != 0) {
    reason = SystemReason("cannot set the new file's permissions");
    filled = false;
  } else if (!WriteAll(fd, data, size)) {
    reason = SystemReason("cannot write the new file");
    filled = false;
  }
  if (close(fd) != 0 && filled) {
    reason = SystemReason("cannot write the new file");
    filled = false;
  }
  return filled;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::uint8_t* data, std::size_t size,
                         std::string& reason) {
  std::string temporary = TemporaryTemplate(path);
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    reason = SystemReason("cannot create a file in " + DirectoryOf(path));
    return false;
  }
  bool replaced = FillTemporary(fd, path, data, size, reason);
  if (replaced && std::rename(temporary.c_str(), path.c_str()) != 0) {
    reason = SystemReason("cannot put the new file in place");
    replaced = false;
  }
  if (!replaced) {
    unlink(temporary.c_str());
  }
  return replaced;
}
