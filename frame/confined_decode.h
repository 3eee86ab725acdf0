// Decodes a picture in a short-lived, confined child process, so that no
// file can crash, hang or exhaust the tool: decoders see files that anyone
// may have made. The decode owns the frame block it shares with the child
// and the child itself until ReleaseConfinedDecode.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>

#include "frame_builder.h"

// Limits on the child that decodes one picture. A 480 x 272 picture of any
// format decodes in milliseconds and well under the address-space limit.
constexpr unsigned long kDecodeAddressSpaceBytes = 1024UL * 1024 * 1024;
constexpr unsigned kDecodeCpuSeconds = 4;
constexpr int kDecodeDeadlineMilliseconds = 5000;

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
  int report = -1;  // the read end of the child's one-byte report
  std::chrono::steady_clock::time_point deadline;
};

// Maps the shared block and starts the child, which decodes DecodeFrame's
// way into the block while the caller goes on.
DecodeStart StartConfinedDecode(const char* path, ConfinedDecode& decode);
// Waits for the child's report, no longer than the deadline set at start. A
// child that crashes, overruns a limit or ends in any other way without
// reporting gives ImageNotLoadable.
FrameOutcome FinishConfinedDecode(ConfinedDecode& decode);
// Ends and reaps the child, unmaps the block and leaves the record empty.
// Cannot fail; safe on an empty or already released record.
void ReleaseConfinedDecode(ConfinedDecode& decode);
