#include "frame/confined_decode.h"

#include "frame/shared_frame.h"

#if defined(__unix__)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>

namespace {

// The child ends with one of these statuses and no other; a status a decoder
// library might end the process with by itself falls outside them.
constexpr int kChildExitBase = 64;
constexpr int kChildUnconfined = kChildExitBase - 1;
constexpr FrameOutcome kChildOutcomes[] = {
    FrameOutcome::FrameReady, FrameOutcome::ImageNotLoadable, FrameOutcome::ImageWrongSize,
    FrameOutcome::ImageNotConvertible, FrameOutcome::FrameNotAllocated};

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(VANTREL_ADDRESS_SANITIZER)
// The sanitizer's shadow memory reserves terabytes of address space.
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

bool SetLimit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit = {soft, hard};
  return setrlimit(resource, &limit) == 0;
}

// Decoder noise and C library abort messages go nowhere; no core dumps, no
// new privileges, and the child dies with its parent.
bool Confine() {
  const int nowhere = open("/dev/null", O_RDWR);
  bool confined = nowhere >= 0 && dup2(nowhere, STDIN_FILENO) >= 0 &&
                  dup2(nowhere, STDOUT_FILENO) >= 0 && dup2(nowhere, STDERR_FILENO) >= 0;
  confined = confined && SetLimit(RLIMIT_CORE, 0, 0) &&
             SetLimit(RLIMIT_CPU, kDecodeCpuSeconds, kDecodeCpuSeconds + 1);
  if (kLimitAddressSpace) {
    confined = confined && SetLimit(RLIMIT_AS, kDecodeAddressSpaceBytes, kDecodeAddressSpaceBytes);
  }
#if defined(__linux__)
  confined = confined && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
             prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) == 0;
#endif
  return confined;
}

// Never returns; _exit, so that nothing the parent had buffered is written
// again and no exit handler runs.
[[noreturn]] void DecodeInChild(const char* path, std::uint8_t* shared) {
  if (!Confine()) {
    _exit(kChildUnconfined);
  }
  const PreparedFrame prepared = PrepareFrame(path);
  if (prepared.outcome == FrameOutcome::FrameReady) {
    std::memcpy(shared, prepared.frame, kFrameBytes);
  }
  _exit(kChildExitBase + static_cast<int>(prepared.outcome));
}

// The child holds the write end of `wake` until it ends, however it ends,
// so the read end wakes the parent at once; past the deadline it is killed.
int WaitForChild(pid_t child, int wake) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kDecodeDeadlineMilliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready = {wake, POLLIN, 0};
    const int polled = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled >= 0 || errno != EINTR) {
      break;
    }
  }
  int status = 0;
  if (waitpid(child, &status, WNOHANG) == child) {
    return status;
  }
  kill(child, SIGKILL);
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

FrameOutcome OutcomeOf(int status) {
  if (!WIFEXITED(status)) {
    return FrameOutcome::ImageNotLoadable;
  }
  const int index = WEXITSTATUS(status) - kChildExitBase;
  if (index < 0 || index >= static_cast<int>(std::size(kChildOutcomes))) {
    return FrameOutcome::ImageNotLoadable;
  }
  return kChildOutcomes[index];
}

FrameOutcome DecodeConfined(const char* path, std::uint8_t* shared) {
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) {
    return FrameOutcome::DecoderNotStarted;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(wake[0]);
    DecodeInChild(path, shared);
  }
  close(wake[1]);
  const FrameOutcome outcome =
      child < 0 ? FrameOutcome::DecoderNotStarted : OutcomeOf(WaitForChild(child, wake[0]));
  close(wake[0]);
  return outcome;
}

}  // namespace

PreparedFrame PrepareFrameConfined(const char* path) {
  PreparedFrame prepared;
  std::uint8_t* shared = TakeSharedFrame();
  if (shared == nullptr) {
    prepared.outcome = FrameOutcome::FrameNotAllocated;
    return prepared;
  }
  prepared.outcome = DecodeConfined(path, shared);
  if (prepared.outcome == FrameOutcome::FrameReady) {
    prepared.frame = shared;
    prepared.frame_shared = true;
  } else {
    ReleaseSharedFrame(shared);
  }
  return prepared;
}

#else

PreparedFrame PrepareFrameConfined(const char* path) { return PrepareFrame(path); }

#endif
