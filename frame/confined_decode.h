// The confined decoder's seam for tests of the confinement itself: the same
// decoding process running a test's task in place of the decode.
#pragma once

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

// StartPrepareFrame with `task` in place of the decode.
DecodeStart StartConfinedTask(const char* path, DecodeTask task, TaskStage stage,
                              PreparedFrame& prepared);
// The system's number for the decoding process; 0 when none was started.
long DecoderProcessId(const PreparedFrame& prepared);
