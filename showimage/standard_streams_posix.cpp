#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "standard_streams.h"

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
