#include "confined_decode.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "child_handoff.h"

namespace {

// The child reports its outcome as one byte, the outcome's place in this
// table, once the frame is in the shared block. No byte, or one outside the
// table, means the decode did not finish.
constexpr FrameOutcome kChildOutcomes[] = {FrameOutcome::FrameReady, FrameOutcome::ImageNotLoadable,
                                           FrameOutcome::ImageWrongSize,
                                           FrameOutcome::ImageNotConvertible};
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
  confined = confined && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
             prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) == 0;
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
  const unsigned char outcome = Confine() ? ReportOf(DecodeFrame(path, shared)) : kChildUnconfined;
  // A report that does not arrive reads as a failed decode in the parent.
  const ssize_t reported = write(report, &outcome, 1);
  static_cast<void>(reported);
  _exit(0);
}

// The child's report, waiting no longer than the deadline. The child holds
// the write end until it ends, so one that dies without reporting wakes the
// parent at once as well. False when no report came.
bool ReadReport(const ConfinedDecode& decode, unsigned char& outcome) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        decode.deadline - std::chrono::steady_clock::now());
    pollfd ready = {decode.report, POLLIN, 0};
    const int polled = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled > 0) {
      return read(decode.report, &outcome, 1) == 1;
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

void CloseReport(ConfinedDecode& decode) {
  if (decode.report >= 0) {
    close(decode.report);
  }
  decode.report = -1;
}

}  // namespace

DecodeStart StartConfinedDecode(const char* path, ConfinedDecode& decode) {
  decode.frame = TakeSharedFrame();
  int report[2];
  if (decode.frame == nullptr) {
    return DecodeStart::FrameNotAllocated;
  }
  if (pipe2(report, O_CLOEXEC) != 0) {
    return DecodeStart::DecoderNotStarted;
  }
  decode.deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kDecodeDeadlineMilliseconds);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    DecodeInChild(path, decode.frame, report[1]);
  }
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return DecodeStart::DecoderNotStarted;
  }
  decode.child = child;
  decode.report = report[0];
  return DecodeStart::Started;
}

FrameOutcome FinishConfinedDecode(ConfinedDecode& decode) {
  unsigned char outcome = kChildUnconfined;
  const bool reported = decode.report >= 0 && ReadReport(decode, outcome);
  CloseReport(decode);
  if (!reported) {
    if (decode.child > 0) {
      kill(decode.child, SIGKILL);  // hung, or already dead
    }
    return FrameOutcome::ImageNotLoadable;
  }
  return OutcomeOfReport(outcome);
}

void ReleaseConfinedDecode(ConfinedDecode& decode) {
  CloseReport(decode);
  ReleaseDecoder(decode.child);
  ReleaseSharedFrame(decode.frame);
  decode = ConfinedDecode{};
}
