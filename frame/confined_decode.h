// Decodes a picture in a short-lived, confined child process, so that no
// file can crash, hang or exhaust the tool: decoders see files that anyone
// may have made. Where the platform has no fork, decodes in-process.
#pragma once

#include "frame_builder.h"

// Limits on the child that decodes one picture. A 480 x 272 picture of any
// format decodes in milliseconds and well under the address-space limit.
constexpr unsigned long kDecodeAddressSpaceBytes = 1024UL * 1024 * 1024;
constexpr unsigned kDecodeCpuSeconds = 4;
constexpr int kDecodeDeadlineMilliseconds = 5000;

// PrepareFrame run in the child. The result holds the outcome and, for
// FrameReady, the frame in a block shared with the child; the bitmaps lived
// and died in the child, so `loaded` and `converted` stay null. A child that
// crashes, overruns a limit or ends in any other way gives ImageNotLoadable.
// Release the result with ReleaseFrame.
PreparedFrame PrepareFrameConfined(const char* path);
