// Frame preparation: turns the named picture into one display frame, the
// FrameBuffer, decoded by a short-lived, confined process, so that no file
// can crash, hang or exhaust the tool, nor reach anything but itself:
// decoders see files that anyone may have made. The preparation is split in
// two so that the decoder can work while the display opens: it starts with
// StartPrepareFrame, PrepareFrame waits for its outcome, and the run holds
// the PreparedFrame until ReleaseFrame. Prints nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame_layout.h"

enum class FrameOutcome {
  FrameReady,
  ImageNotLoadable,     // no readable format found, or the load failed
  ImageWrongSize,       // not exactly kFrameWidth x kFrameHeight
  ImageNotConvertible,  // FreeImage has no way to 5-6-5 for this bitmap
};

enum class DecodeStart {
  Started,
  FrameNotAllocated,  // no FrameBuffer could be made to share with the decoder
  DecoderNotStarted,  // no process could be started to decode in
};

// The decoding process, as each system keeps it.
struct DecoderProcess;

// One preparation, from its start to ReleaseFrame. `frame` is the
// FrameBuffer (kFrameBufferBytes, shared with the decoder); it holds the
// picture's kFrameBytes once `outcome` is FrameReady, and zeros behind them.
struct PreparedFrame {
  FrameOutcome outcome = FrameOutcome::ImageNotLoadable;
  std::uint8_t* frame = nullptr;
  std::size_t frame_bytes = 0;  // the block's size: kFrameBufferBytes for the tool
  DecoderProcess* decoder = nullptr;
  bool interrupted = false;  // the wait gave up on the caller's word
};

// What a wait can be interrupted by: a descriptor on POSIX systems, an
// event handle on Windows, that becomes ready when the run is to give up.
using RunInterrupt = std::intptr_t;
constexpr RunInterrupt kNoInterrupt = -1;

// Limits on the process that decodes one picture. A 480 x 272 picture of
// any format decodes in milliseconds and well under the memory limit.
constexpr unsigned long kDecodeMemoryBytes = 1024UL * 1024 * 1024;
constexpr unsigned kDecodeCpuSeconds = 4;
constexpr int kDecodeDeadlineMilliseconds = 5000;

// Makes the FrameBuffer and starts the decoder, which opens the picture
// once and decodes it straight into the FrameBuffer while the caller goes
// on. The tool process itself never loads FreeImage.
DecodeStart StartPrepareFrame(const char* path, PreparedFrame& prepared);
// Waits for the decoder's outcome, no longer than the deadline set at the
// start, and records it in `prepared.outcome`. A decoder that crashes,
// overruns a limit or ends in any other way without reporting gives
// ImageNotLoadable. So does `interrupt` becoming ready first: the wait then
// gives up on the decoder, sets `interrupted`, and ReleaseFrame ends it.
FrameOutcome PrepareFrame(PreparedFrame& prepared, RunInterrupt interrupt = kNoInterrupt);
// Ends the decoder (killing it only when it never reported), gives the
// FrameBuffer back and leaves the record empty. Cannot fail; safe on an
// empty or already released record.
void ReleaseFrame(PreparedFrame& prepared);
