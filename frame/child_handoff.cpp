#include "child_handoff.h"

#include "frame_layout.h"

#if defined(__unix__)
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <cerrno>

std::uint8_t* TakeSharedFrame() {
  void* block =
      mmap(nullptr, kFrameBufferBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(block);
}

void ReleaseSharedFrame(std::uint8_t* frame) {
  if (frame != nullptr) {
    munmap(frame, kFrameBufferBytes);
  }
}

// A child that has reported is already on its way out; the kill only makes
// sure that one which reported and went on running cannot hold up the reap.
void ReleaseDecoder(int process) {
  if (process <= 0) {
    return;
  }
  kill(process, SIGKILL);
  while (waitpid(process, nullptr, 0) < 0 && errno == EINTR) {
  }
}

#else

std::uint8_t* TakeSharedFrame() { return nullptr; }
void ReleaseSharedFrame(std::uint8_t*) {}
void ReleaseDecoder(int) {}

#endif
