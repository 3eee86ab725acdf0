// Turns any picture FreeImage reads into the prepared block: upright by its
// EXIF orientation, composed on the background, fitted to the panel,
// resampled, and turned for a panel mounted turned. This is the whole of
// the work on the picture's contents, so it is what the confined decoder
// runs; it reads only `picture` and writes only the block. Prints nothing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "fit_geometry.h"
#include "frame_rotation.h"
#include "freeimage_calls.h"

struct Background {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

struct FitRequest {
  FitMode fit = FitMode::Contain;
  // The picture is fitted to 272 x 480 for Deg90 and Deg270 and turned
  // that far clockwise into the 480 x 272 frame.
  Rotation rotate = Rotation::Deg0;
  Background background;
};

enum class FitOutcome {
  Fitted,
  NotLoadable,  // no readable format found, or the load failed
  NotFitted,    // FreeImage could not convert, resample or turn it (memory)
  TooLarge,     // more than kMostPixels, as its header says or as loaded
};

// The largest picture taken, in pixels: 128 megapixels, ImageMagick's own
// default area limit on Debian. A small file may declare a picture of
// gigabytes; where the header tells the size, it is refused unread.
constexpr unsigned long long kMostPixels = 128ULL * 1000 * 1000;

// Resampling filter for every rescale, downscaling above all: Catmull-Rom,
// a cubic that FreeImage widens by the scale factor when shrinking, so
// every source pixel is weighed (no aliasing) while edges stay sharper than
// with BOX or BILINEAR; LANCZOS3 is barely sharper, rings more and reads
// half as many pixels again.
constexpr FREE_IMAGE_FILTER kResampleFilter = FILTER_CATMULLROM;

// The size the picture is fitted to before the turn for the panel.
PixelSize FitTarget(Rotation rotate);

// Reads `picture` (a stream open for reading, left open) from its start
// through FreeImage's handle interface; `name` serves only to guess a format
// the contents do not tell. Writes kPreparedBytes at `prepared` for Fitted.
// Every bitmap it made is unloaded before it returns.
FitOutcome FitPicture(const FreeImageCalls& fi, std::FILE* picture, const char* name,
                      const FitRequest& request, std::uint8_t* prepared);
