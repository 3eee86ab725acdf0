// Turns an opened image file into one display frame through FreeImage:
// format detection, loading, the size rule, conversion to 5-6-5 and the
// packing of FreeImage's bottom-up scanlines into a top-row-first frame.
// Runs in the decoding process. Prints nothing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "frame_builder.h"
#include "frame_layout.h"
#include "freeimage_calls.h"

// Detection, the header-only size check and the load all read `picture`, a
// stream open for reading (and left open), from its start through
// FreeImage's handle interface; `name` serves only to guess a format the
// contents do not tell.
// Fills the kFrameBytes at `frame` (owned by the caller) for FrameReady and
// leaves them as they were otherwise. Every bitmap it made is unloaded
// before it returns.
FrameOutcome DecodeFrame(const FreeImageCalls& fi, std::FILE* picture, const char* name,
                         std::uint8_t* frame);

// A new standard bitmap (8 bits a channel at most) made from one of any
// other type: 16-bit colour and grey keep their high 8 bits, floating-point
// colour is tone mapped with FreeImage's default (Drago) operator, other
// scalars are scaled linearly. Null where there is no way, and for
// FIT_BITMAP, which is standard already.
FIBITMAP* ToStandardBitmap(const FreeImageCalls& fi, FIBITMAP* bitmap);

// A new 16-bit 5-6-5 bitmap made from `loaded` (which stays as it was), or
// null where FreeImage has no way there.
FIBITMAP* ConvertToFrameFormat(const FreeImageCalls& fi, FIBITMAP* loaded);
