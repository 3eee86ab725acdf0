#include <cerrno>
#include <cstdio>
#include <cstring>

#include "standard_streams.h"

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
