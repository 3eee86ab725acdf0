#include "confined_decode.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "child_handoff.h"
#include "decoder_child.h"

namespace {

// The child's report, waiting no longer than the deadline nor past
// `interrupt` becoming readable. The child holds the write end until it
// ends, so one that dies without reporting wakes the parent at once as
// well. False when no report came.
bool ReadReport(ConfinedDecode& decode, int interrupt, unsigned char& outcome) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        decode.deadline - std::chrono::steady_clock::now());
    pollfd ready[2] = {{decode.report, POLLIN, 0}, {interrupt, POLLIN, 0}};
    const int polled = left.count() > 0 ? poll(ready, 2, static_cast<int>(left.count())) : 0;
    if (polled > 0 && ready[0].revents != 0) {
      return read(decode.report, &outcome, 1) == 1;
    }
    if (polled > 0) {
      decode.interrupted = true;
      return false;
    }
    if (polled == 0 || errno != EINTR) {
      return false;
    }
  }
}

void CloseReport(ConfinedDecode& decode) {
  if (decode.report >= 0) {
    close(decode.report);
  }
  decode.report = -1;
}

}  // namespace

DecodeStart StartConfinedDecode(const char* path, ConfinedDecode& decode) {
  return StartConfinedTask(path, DecodeFrame, TaskStage::UnderFilter, decode);
}

DecodeStart StartConfinedTask(const char* path, DecodeTask task, TaskStage stage,
                              ConfinedDecode& decode) {
  decode.frame = TakeSharedFrame();
  if (decode.frame == nullptr) {
    return DecodeStart::FrameNotAllocated;
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    return DecodeStart::DecoderNotStarted;
  }
  decode.deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kDecodeDeadlineMilliseconds);
  const DecoderChildPlan plan = {path, task, stage, decode.frame, report[1], getpid()};
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    RunDecoderChild(plan);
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

FrameOutcome FinishConfinedDecode(ConfinedDecode& decode, int interrupt) {
  unsigned char outcome = 0;
  decode.reported = decode.report >= 0 && ReadReport(decode, interrupt, outcome);
  CloseReport(decode);
  return decode.reported ? OutcomeOfReport(outcome) : FrameOutcome::ImageNotLoadable;
}

void ReleaseConfinedDecode(ConfinedDecode& decode) {
  CloseReport(decode);
  ReapDecoder(decode.child, decode.reported);
  ReleaseSharedFrame(decode.frame);
  decode = ConfinedDecode{};
}
