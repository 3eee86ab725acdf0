// Decodes a picture in a short-lived, confined child process, so that no
// file can crash, hang or exhaust the tool, nor reach anything but itself:
// decoders see files that anyone may have made. The child holds the picture,
// its report pipe and the shared frame block, under limits and a seccomp
// filter. The decode owns the block and the child until
// ReleaseConfinedDecode.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "frame_builder.h"

// Limits on the child that decodes one picture. A 480 x 272 picture of any
// format decodes in milliseconds and well under the address-space limit.
constexpr unsigned long kDecodeAddressSpaceBytes = 1024UL * 1024 * 1024;
constexpr unsigned kDecodeCpuSeconds = 4;
constexpr int kDecodeDeadlineMilliseconds = 5000;

// What the child runs once confined: DecodeFrame, or a test's stand-in.
using DecodeTask = FrameOutcome (*)(const FreeImageCalls& fi, std::FILE* picture, const char* name,
                                    std::uint8_t* frame);
// When the child runs its task: in place of the decode, under the filter;
// or, for tests that look at what the child holds, just before the filter
// would go on (the child then ends without it, having decoded nothing).
enum class TaskStage { UnderFilter, BeforeFilter };

enum class DecodeStart {
  Started,
  FrameNotAllocated,  // no block could be mapped to share the frame in
  DecoderNotStarted,  // no process could be started to decode in
};

// One decode in flight. `frame` holds the picture's kFrameBytes once
// FinishConfinedDecode answered FrameReady; the bytes behind it are zero.
struct ConfinedDecode {
  std::uint8_t* frame = nullptr;  // kFrameBufferBytes shared with the child
  pid_t child = 0;
  int report = -1;           // the read end of the child's one-byte report
  bool reported = false;     // the child reported, so it is ending by itself
  bool interrupted = false;  // the wait gave up on the caller's word
  std::chrono::steady_clock::time_point deadline;
};

// Maps the shared block and starts the child, which opens the picture once
// and decodes it with DecodeFrame straight into the block while the caller
// goes on. The tool process itself never loads FreeImage.
DecodeStart StartConfinedDecode(const char* path, ConfinedDecode& decode);
// The same child running `task` at `stage`: the seam for tests of the
// confinement itself.
DecodeStart StartConfinedTask(const char* path, DecodeTask task, TaskStage stage,
                              ConfinedDecode& decode);
// Waits for the child's report, no longer than the deadline set at start. A
// child that crashes, overruns a limit or ends in any other way without
// reporting gives ImageNotLoadable. So does `interrupt` (a descriptor, or
// -1) becoming readable first: the wait then gives up on the child, sets
// `interrupted`, and ReleaseConfinedDecode ends it.
FrameOutcome FinishConfinedDecode(ConfinedDecode& decode, int interrupt = -1);
// Reaps the child (killing it first only when it never reported), unmaps
// the block and leaves the record empty. Cannot fail; safe on an empty or
// already released record.
void ReleaseConfinedDecode(ConfinedDecode& decode);
