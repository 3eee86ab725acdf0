#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free descriptor is `fd` itself: the ones below it are open.
    if (open("/dev/null", O_RDWR) != fd) {
      return false;
    }
  }
  return true;
}

bool FinishStandardOutput(std::string& reason) {
  errno = 0;
  bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  int error = errno;
  // Closing reports what some file systems only find out then.
  if (std::fclose(stdout) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    reason = std::strerror(error != 0 ? error : EIO);
  }
  return written;
}
