#include "frame_buffer_linux.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <cerrno>

#include "frame_layout.h"

std::uint8_t* TakeFrameBuffer(std::size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(block);
}

void ReleaseFrameBuffer(std::uint8_t* frame, std::size_t bytes) {
  if (frame != nullptr) {
    munmap(frame, bytes);
  }
}

// A child that reported has nothing left to do but _exit: its filter allows
// no other call.
void ReapDecoder(pid_t process, bool reported) {
  if (process <= 0) {
    return;
  }
  if (!reported) {
    kill(process, SIGKILL);
  }
  while (waitpid(process, nullptr, 0) < 0 && errno == EINTR) {
  }
}
