// The confined decode on Linux: a forked child that gives up all but its
// picture, its report pipe and the shared FrameBuffer, under limits and a
// seccomp filter, and reports its outcome as one byte.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <new>

#include "confined_decode.h"
#include "decoder_child_linux.h"
#include "decoder_filter_linux.h"
#include "frame_buffer_linux.h"
#include "frame_decode.h"

struct DecoderProcess {
  pid_t child = 0;
  int report = -1;        // the read end of the child's one-byte report
  bool reported = false;  // the child reported, so it is ending by itself
  std::chrono::steady_clock::time_point deadline;
};

namespace {

// The child's report, waiting no longer than the deadline nor past
// `interrupt` becoming readable. The child holds the write end until it
// ends, so one that dies without reporting wakes the parent at once as
// well. False when no report came.
bool ReadReport(DecoderProcess& decoder, int interrupt, bool& interrupted, unsigned char& outcome) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        decoder.deadline - std::chrono::steady_clock::now());
    pollfd ready[2] = {{decoder.report, POLLIN, 0}, {interrupt, POLLIN, 0}};
    const int polled = left.count() > 0 ? poll(ready, 2, static_cast<int>(left.count())) : 0;
    if (polled > 0 && ready[0].revents != 0) {
      return read(decoder.report, &outcome, 1) == 1;
    }
    if (polled > 0) {
      interrupted = true;
      return false;
    }
    if (polled == 0 || errno != EINTR) {
      return false;
    }
  }
}

// valgrind's synthetic CPU runs a decode tens of times slower: counting a
// 12-megapixel HEIC's decode took the child past its 20 s of processor
// time. There alone (where no filter is loaded either) the time limits are
// this many times longer, so that a benchmark can count what a run does.
constexpr unsigned kValgrindSlowdown = 20;

DecoderLimits OnThisProcessor(DecoderLimits limits) {
  if (UnderValgrind()) {
    limits.cpu_seconds *= kValgrindSlowdown;
    limits.deadline_milliseconds *= static_cast<int>(kValgrindSlowdown);
  }
  return limits;
}

void CloseReport(DecoderProcess& decoder) {
  if (decoder.report >= 0) {
    close(decoder.report);
  }
  decoder.report = -1;
}

DecodeStart StartJob(const char* path, const DecoderJob& job, TaskStage stage,
                     PreparedFrame& prepared) {
  prepared.frame = TakeFrameBuffer(job.block_bytes);
  if (prepared.frame == nullptr) {
    return DecodeStart::FrameNotAllocated;
  }
  PutJobRequest(job, prepared);
  prepared.decoder = new (std::nothrow) DecoderProcess;
  int report[2];
  if (prepared.decoder == nullptr || pipe2(report, O_CLOEXEC) != 0) {
    return DecodeStart::DecoderNotStarted;
  }
  DecoderProcess& decoder = *prepared.decoder;
  const DecoderLimits limits = OnThisProcessor(job.limits);
  decoder.deadline = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(limits.deadline_milliseconds);
  const DecoderChildPlan plan = {path,        job.task,          stage,     prepared.frame,
                                 limits,      job.threads,       job.moves_memory,
                                 report[1],   getpid()};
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
  decoder.child = child;
  decoder.report = report[0];
  return DecodeStart::Started;
}

}  // namespace

DecodeStart StartPrepareFrame(const char* path, PreparedFrame& prepared) {
  return StartConfinedTask(path, DecodeFrame, TaskStage::UnderFilter, prepared);
}

DecodeStart StartConfinedTask(const char* path, DecodeTask task, TaskStage stage,
                              PreparedFrame& prepared) {
  DecoderJob job;
  job.task = task;
  return StartJob(path, job, stage, prepared);
}

DecodeStart StartDecoderJob(const char* path, const DecoderJob& job, PreparedFrame& prepared) {
  return StartJob(path, job, TaskStage::UnderFilter, prepared);
}

FrameOutcome PrepareFrame(PreparedFrame& prepared, RunInterrupt interrupt) {
  DecoderProcess* decoder = prepared.decoder;
  unsigned char report = 0;
  const bool reported = decoder != nullptr && decoder->report >= 0 &&
                        ReadReport(*decoder, static_cast<int>(interrupt), prepared.interrupted,
                                   report);
  if (decoder != nullptr) {
    decoder->reported = reported;
    CloseReport(*decoder);
  }
  prepared.outcome = reported ? OutcomeOfReport(report) : FrameOutcome::ImageNotLoadable;
  return prepared.outcome;
}

void ReleaseFrame(PreparedFrame& prepared) {
  if (prepared.decoder != nullptr) {
    CloseReport(*prepared.decoder);
    ReapDecoder(prepared.decoder->child, prepared.decoder->reported);
    delete prepared.decoder;
  }
  ReleaseFrameBuffer(prepared.frame, prepared.frame_bytes);
  prepared = PreparedFrame{};
}

long DecoderProcessId(const PreparedFrame& prepared) {
  return prepared.decoder != nullptr ? static_cast<long>(prepared.decoder->child) : 0;
}
