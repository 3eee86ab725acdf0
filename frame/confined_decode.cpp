#include "confined_decode.h"

#include "child_handoff.h"

#if defined(__unix__)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>

namespace {

// The child reports its outcome as one byte, the outcome's place in this
// table, once the frame is in the shared block. No byte, or one outside the
// table, means the decode did not finish.
constexpr FrameOutcome kChildOutcomes[] = {
    FrameOutcome::FrameReady, FrameOutcome::ImageNotLoadable, FrameOutcome::ImageWrongSize,
    FrameOutcome::ImageNotConvertible, FrameOutcome::FrameNotAllocated};
constexpr unsigned char kChildUnconfined = 0xFF;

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

unsigned char ReportOf(FrameOutcome outcome) {
  for (std::size_t i = 0; i < std::size(kChildOutcomes); ++i) {
    if (kChildOutcomes[i] == outcome) {
      return static_cast<unsigned char>(i);
    }
  }
  return kChildUnconfined;
}

// Never returns; _exit, so that nothing the parent had buffered is written
// again and no exit handler runs.
[[noreturn]] void DecodeInChild(const char* path, std::uint8_t* shared, int report) {
  unsigned char outcome = kChildUnconfined;
  if (Confine()) {
    const PreparedFrame prepared = PrepareFrame(path);
    if (prepared.outcome == FrameOutcome::FrameReady) {
      std::memcpy(shared, prepared.frame, kFrameBytes);
    }
    outcome = ReportOf(prepared.outcome);
  }
  // A report that does not arrive reads as a failed decode in the parent.
  const ssize_t reported = write(report, &outcome, 1);
  static_cast<void>(reported);
  _exit(0);
}

// The child's report, waiting no longer than the deadline. The child holds
// the write end until it ends, so one that dies without reporting wakes the
// parent at once as well. False when no report came.
bool ReadReport(int report, unsigned char& outcome) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kDecodeDeadlineMilliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready = {report, POLLIN, 0};
    const int polled = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled > 0) {
      return read(report, &outcome, 1) == 1;
    }
    if (polled == 0 || errno != EINTR) {
      return false;
    }
  }
}

FrameOutcome OutcomeOfReport(unsigned char report) {
  return report < std::size(kChildOutcomes) ? kChildOutcomes[report]
                                            : FrameOutcome::ImageNotLoadable;
}

// The child is handed back in `decoder` to be reaped after the frame is
// shown: its own teardown then overlaps the draw instead of delaying it.
FrameOutcome DecodeConfined(const char* path, std::uint8_t* shared, int& decoder) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    return FrameOutcome::DecoderNotStarted;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    DecodeInChild(path, shared, report[1]);
  }
  close(report[1]);
  unsigned char outcome = kChildUnconfined;
  const bool reported = child > 0 && ReadReport(report[0], outcome);
  close(report[0]);
  if (child < 0) {
    return FrameOutcome::DecoderNotStarted;
  }
  decoder = child;
  if (!reported) {
    kill(child, SIGKILL);  // hung, or already dead
    return FrameOutcome::ImageNotLoadable;
  }
  return OutcomeOfReport(outcome);
}

}  // namespace

PreparedFrame PrepareFrameConfined(const char* path) {
  PreparedFrame prepared;
  std::uint8_t* shared = TakeSharedFrame();
  if (shared == nullptr) {
    prepared.outcome = FrameOutcome::FrameNotAllocated;
    return prepared;
  }
  prepared.outcome = DecodeConfined(path, shared, prepared.decoder);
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
