// Trace lines on a POSIX system: a file, or a pipe or FIFO, written without
// ever waiting and without SIGPIPE reaching the caller.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "trace.h"

namespace {

// Permissions of a trace file the library creates, before the umask.
constexpr mode_t kTraceFileMode = 0644;

// Writes to a pipe or FIFO whose reader has gone with SIGPIPE blocked, and
// takes back the SIGPIPE the write raised, so that the caller neither dies
// of it nor finds it pending; one it had pending already stays.
void WriteWithoutSigpipe(int fd, const std::string& line) {
  sigset_t sigpipe;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &sigpipe, &old_mask);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  if (write(fd, line.data(), line.size()) < 0 && errno == EPIPE && !was_pending) {
    const timespec now = {0, 0};
    while (sigtimedwait(&sigpipe, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

}  // namespace

// Opened per line and written in one write with O_APPEND, so that lines of
// concurrent calls and processes interleave whole, and each process holds
// no descriptor between calls. O_NONBLOCK: a FIFO with no reader fails the
// open (ENXIO) and a full pipe fails the write (EAGAIN, the line being
// shorter than PIPE_BUF), and either way the line is dropped, never waited
// for. O_NOCTTY: a terminal named here never becomes the caller's.
void AppendTraceLine(const char* path, const std::string& line) {
  const int fd =
      open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kTraceFileMode);
  if (fd < 0) {
    return;
  }
  struct stat file;
  if (fstat(fd, &file) == 0 && S_ISFIFO(file.st_mode)) {
    WriteWithoutSigpipe(fd, line);
  } else if (write(fd, line.data(), line.size()) < 0) {
    // Dropped: tracing never changes what a call answers.
  }
  close(fd);
}
