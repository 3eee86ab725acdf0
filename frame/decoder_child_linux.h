// The decoding child's side of the confined decode on Linux: how it gives
// up all but its picture, its report and the shared FrameBuffer before it
// decodes, and the one byte it reports with.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "confined_decode.h"

// Everything the child is started with.
struct DecoderChildPlan {
  const char* path = nullptr;
  DecodeTask task = nullptr;
  TaskStage stage = TaskStage::UnderFilter;
  std::uint8_t* frame = nullptr;  // the shared block
  DecoderLimits limits;
  bool threads = false;
  bool moves_memory = false;
  int report = -1;                // the write end of the report pipe
  pid_t parent = 0;               // the tool, which the child must not outlive
};

// Confines the process, runs the task, writes the report and ends; a child
// that cannot be confined reports no frame. Never returns.
[[noreturn]] void RunDecoderChild(const DecoderChildPlan& plan);

// The outcome a report byte stands for; ImageNotLoadable for any byte that
// stands for none (a child that could not be confined).
FrameOutcome OutcomeOfReport(unsigned char report);
