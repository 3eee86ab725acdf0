// Where the picture is read: in the tool's confined decoder, running the
// fit as its task (fit_task.h) over a block it shares with this process.
#pragma once

#include <cstdint>

#include "fit_task.h"

// Limits on the decoder for the photos a user has: a 12-megapixel 16-bit
// RGBA PNG peaked at 149 MB resident, a 48-megapixel one at 571 MB and
// 2.1 s, a 96-megapixel one at 1.13 GB and 3.9 s, which the tool's 1 GiB
// of address space refuses and 2 GiB (FreeImage's libraries included)
// takes. The times leave slower machines room on the largest picture.
constexpr unsigned long kPrepareMemoryBytes = 2048UL * 1024 * 1024;
constexpr unsigned kPrepareCpuSeconds = 20;
constexpr int kPrepareDeadlineMilliseconds = 30000;

enum class PrepareDecode {
  Fitted,
  NotLoadable,        // the file could not be opened or read as a picture, or the decoder failed
  NotFitted,          // it loaded but could not be fitted
  TooLarge,           // more than kMostPixels
  BlockNotAllocated,  // no block could be made to share with the decoder
  DecoderNotStarted,  // no decoder could be started
};

// Fills kPreparedBytes at `prepared` for Fitted.
PrepareDecode DecodePrepared(const char* path, const FitRequest& request, std::uint8_t* prepared);
