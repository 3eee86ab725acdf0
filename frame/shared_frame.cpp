/*
 * Maps one zero-filled, anonymous block that a child forked afterwards shares, so the mapping must
 * be taken before the fork.
 */
#include "frame/shared_frame.h"

#include "frame/frame_format.h"

#if defined(__unix__)
#include <sys/mman.h>

std::uint8_t* TakeSharedFrame() {
  void* block =
      mmap(nullptr, kFrameBufferBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, not null, so callers need only a null check.
  return block == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(block);
}

void ReleaseSharedFrame(std::uint8_t* frame) {
  if (frame != nullptr) {
    munmap(frame, kFrameBufferBytes);
  }
}

#else

std::uint8_t* TakeSharedFrame() { return nullptr; }
void ReleaseSharedFrame(std::uint8_t*) {}

#endif
