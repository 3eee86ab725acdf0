#include "decoder_child_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "decoder_filter_linux.h"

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

unsigned char ReportOf(FrameOutcome outcome) {
  for (std::size_t i = 0; i < std::size(kChildOutcomes); ++i) {
    if (kChildOutcomes[i] == outcome) {
      return static_cast<unsigned char>(i);
    }
  }
  return kChildUnconfined;
}

// Decoder noise and C library abort messages go nowhere.
bool StandardStreamsToNowhere() {
  const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
  const bool redirected = nowhere >= 0 && dup2(nowhere, STDIN_FILENO) >= 0 &&
                          dup2(nowhere, STDOUT_FILENO) >= 0 && dup2(nowhere, STDERR_FILENO) >= 0;
  if (nowhere > STDERR_FILENO) {
    close(nowhere);
  }
  return redirected;
}

// Read-only, never a controlling terminal, and no wait at the open of a
// FIFO that has no writer (its reads then find nothing).
int OpenPicture(const char* path) { return open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK); }

bool CloseRange(int first, int last) {
  return first > last ||
         close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0;
}

// Every descriptor above the standard three but the two the child keeps,
// whatever the tool inherited.
bool CloseAllBut(int a, int b) {
  const int low = std::min(a, b);
  const int high = std::max(a, b);
  return CloseRange(STDERR_FILENO + 1, low - 1) && CloseRange(low + 1, high - 1) &&
         close_range(static_cast<unsigned>(high) + 1, ~0U, 0) == 0;
}

bool SetLimit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit = {soft, hard};
  return setrlimit(resource, &limit) == 0;
}

// No new descriptor: the soft limit at 0 is enough, since the filter allows
// no call that could raise it again. (valgrind refuses any change of this
// hard limit.)
bool ForbidNewDescriptors() {
  rlimit limit = {};
  return getrlimit(RLIMIT_NOFILE, &limit) == 0 && SetLimit(RLIMIT_NOFILE, 0, limit.rlim_max);
}

// No core dumps, bounded processor time and memory, no descriptor beyond
// those it holds, no file grown by a byte (but valgrind's own counts), no
// new process. The process limit counts threads too, and all of the user's
// processes, so where threads are allowed the filter alone keeps to them.
bool SetLimits(const DecoderLimits& limits, bool threads) {
  bool limited = SetLimit(RLIMIT_CORE, 0, 0) &&
                 SetLimit(RLIMIT_CPU, limits.cpu_seconds, limits.cpu_seconds + 1) &&
                 ForbidNewDescriptors() && (threads || SetLimit(RLIMIT_NPROC, 0, 0)) &&
                 (UnderValgrind() || SetLimit(RLIMIT_FSIZE, 0, 0));
  if (kLimitAddressSpace) {
    limited = limited && SetLimit(RLIMIT_AS, limits.memory_bytes, limits.memory_bytes);
  }
  return limited;
}

// FreeImage is loaded while files can still be opened, the picture is
// opened once, and then the child gives up everything else; the filter
// goes on last, just before the task.
unsigned char ConfinedOutcome(const DecoderChildPlan& plan) {
  if (!StandardStreamsToNowhere()) {
    return kChildUnconfined;
  }
  const int picture = OpenPicture(plan.path);
  if (picture < 0) {
    return ReportOf(FrameOutcome::ImageNotLoadable);
  }
  FreeImageCalls fi;
  std::FILE* stream = fdopen(picture, "rb");  // takes no new descriptor
  if (stream == nullptr || !LoadFreeImageCalls(fi) || !CloseAllBut(picture, plan.report) ||
      !SetLimits(plan.limits, plan.threads) || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return kChildUnconfined;
  }
  if (plan.stage == TaskStage::UnderFilter && !ApplyDecoderFilter(picture, plan.report, plan.threads, plan.moves_memory)) {
    return kChildUnconfined;
  }
  return ReportOf(plan.task(fi, stream, plan.path, plan.frame));
}

}  // namespace

// The death signal goes first, then the parent is checked: a tool killed
// before the signal was set has already left the child to init.
void RunDecoderChild(const DecoderChildPlan& plan) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != plan.parent) {
    _exit(0);
  }
  const unsigned char outcome = ConfinedOutcome(plan);
  // A report that does not arrive reads as a failed decode in the parent.
  const ssize_t reported = write(plan.report, &outcome, 1);
  static_cast<void>(reported);
  // _exit, so that nothing the parent had buffered is written again and no
  // exit handler runs.
  _exit(0);
}

FrameOutcome OutcomeOfReport(unsigned char report) {
  return report < std::size(kChildOutcomes) ? kChildOutcomes[report]
                                            : FrameOutcome::ImageNotLoadable;
}
