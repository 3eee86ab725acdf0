// Where the picture is read: one call from the command's run that opens the
// input and fills the prepared block.
#pragma once

#include <cstdint>

#include "picture_fit.h"

enum class PrepareDecode {
  Fitted,
  NotLoadable,       // the file could not be opened or read as a picture
  NotFitted,         // it loaded but could not be fitted
  DecoderNotStarted, // no decoder could be started
};

// Fills kPreparedBytes at `prepared` for Fitted.
PrepareDecode DecodePrepared(const char* path, const FitRequest& request, std::uint8_t* prepared);
