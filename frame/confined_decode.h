// The confined decoder's seam for tests of the confinement itself: the same
// decoding process running a test's task in place of the decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "frame_builder.h"
#include "freeimage_calls.h"

// What the decoder runs once confined: DecodeFrame, or a test's stand-in.
using DecodeTask = FrameOutcome (*)(const FreeImageCalls& fi, std::FILE* picture, const char* name,
                                    std::uint8_t* frame);
// When the decoder runs its task: in place of the decode, under all its
// restrictions; or, for tests that look at what the decoder holds, just
// before the last restriction would go on (it then ends without it, having
// decoded nothing).
enum class TaskStage { UnderFilter, BeforeFilter };

// Limits on one decoding process.
struct DecoderLimits {
  unsigned long memory_bytes = kDecodeMemoryBytes;
  unsigned cpu_seconds = kDecodeCpuSeconds;
  int deadline_milliseconds = kDecodeDeadlineMilliseconds;
};

// The tasks built into the decoder where it is a program of its own
// (Windows): a job names its task there by this, on the decoder's command
// line, and the program runs only the task its own table holds for that
// name, never code or a path from outside. A decoder forked from the
// caller (Linux) runs the job's `task` itself.
enum class BuiltInTask { DecodeFrame, FitRequestedPicture };

// A decode of another kind in the same confined decoder: its task (and
// the name of the same task in the decoder program), the size of the
// block it shares, what the block holds when the task starts
// (`request_bytes` at `request`, copied to the block's last bytes; the
// rest is zero), and its limits.
struct DecoderJob {
  DecodeTask task = nullptr;
  BuiltInTask built_in = BuiltInTask::DecodeFrame;
  std::size_t block_bytes = kFrameBufferBytes;
  const std::uint8_t* request = nullptr;
  std::size_t request_bytes = 0;
  DecoderLimits limits;
  // Whether the task's readers may start threads within the decoding
  // process (never processes): libwebp decodes wide pictures on a worker.
  // A Windows decoder may always: no restriction there counts threads,
  // and its job's one-process limit does not.
  bool threads = false;
  // Whether the task's allocator may move big blocks (mremap, MAYMOVE only):
  // glibc's realloc of a block it mapped, as libtiff's LZW reader does for
  // the strips of a large photo. The tool's frames never needed it.
  bool moves_memory = false;
};

// StartPrepareFrame for `job`: `prepared.frame` is its block.
DecodeStart StartDecoderJob(const char* path, const DecoderJob& job, PreparedFrame& prepared);
// Records the job's block size in `prepared` and copies the job's request
// into the last bytes of its block, just made (`prepared.frame`): how every
// system's start hands a job its request.
void PutJobRequest(const DecoderJob& job, PreparedFrame& prepared);
// StartPrepareFrame with `task` in place of the decode, where the decoder is
// a process forked from the caller (Linux). Where it is a program of its own
// (Windows), the task is built into a probe program instead, started with
// StartPrepareFrameWith (confined_decode_windows.h).
DecodeStart StartConfinedTask(const char* path, DecodeTask task, TaskStage stage,
                              PreparedFrame& prepared);
// The system's number for the decoding process; 0 when none was started.
long DecoderProcessId(const PreparedFrame& prepared);
