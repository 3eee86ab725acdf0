// Turns an image file into one display frame through FreeImage: format
// detection, loading, the size rule, conversion to 5-6-5 and the packing of
// FreeImage's bottom-up scanlines into a top-row-first frame. Prints nothing.
#pragma once

#include <FreeImage.h>

#include <cstdint>

#include "frame_layout.h"

enum class FrameOutcome {
  FrameReady,
  ImageNotLoadable,     // no readable format found, or the load failed
  ImageWrongSize,       // not exactly kFrameWidth x kFrameHeight
  ImageNotConvertible,  // FreeImage has no way to 5-6-5 for this bitmap
  FrameNotAllocated,    // the frame block could not be taken from the heap
  DecoderNotStarted,    // no process could be started to decode in
};

// What PrepareFrame made; owned by the caller until ReleaseFrame. A field the
// outcome does not need is null: ImageWrongSize holds `loaded` only (possibly
// a header-only bitmap), FrameReady holds all three.
struct PreparedFrame {
  FrameOutcome outcome = FrameOutcome::ImageNotLoadable;
  FIBITMAP* loaded = nullptr;
  FIBITMAP* converted = nullptr;
  std::uint8_t* frame = nullptr;  // kFrameBufferBytes from the heap, or
  bool frame_shared = false;      // a mapping shared with a decoding child
  int decoder = 0;                // that child, reaped by ReleaseFrame
};

PreparedFrame PrepareFrame(const char* path);

// Frees the frame, unloads the loaded bitmap, then the converted one, and
// reaps the decoding child; skips empty fields and leaves the record empty.
// Safe to call on an empty record.
void ReleaseFrame(PreparedFrame& prepared);

// A new 16-bit 5-6-5 bitmap made from `loaded` (which stays as it was), or
// null where FreeImage has no way there.
FIBITMAP* ConvertToFrameFormat(FIBITMAP* loaded);
