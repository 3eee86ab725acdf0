// The fit as the confined decoder's task: a plain function of FreeImage's
// table, the picture and the block it shares with vantrel_prepare, which
// writes the request into the block's last bytes before the decoder starts.
// Linked into the decoder program where that is a program of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "frame_builder.h"
#include "freeimage_calls.h"
#include "picture_fit.h"
#include "prepared_block.h"

// The request's bytes: fit, rotation, then the background's red, green, blue.
constexpr std::size_t kRequestBytes = 5;
constexpr std::size_t kPreparedBlockBytes = kPreparedBytes + kRequestBytes;

// Writes `request` as the task reads it, kRequestBytes at `bytes`.
void WriteFitRequest(const FitRequest& request, std::uint8_t* bytes);

// The decoder's task: reads the request from the block's last kRequestBytes
// and fits the picture into its first kPreparedBytes. FrameReady when
// fitted, ImageNotLoadable when the picture could not be read,
// ImageWrongSize when it has more than kMostPixels, ImageNotConvertible when
// it could not be fitted (or the request is not one this version writes).
FrameOutcome FitRequestedPicture(const FreeImageCalls& fi, std::FILE* picture, const char* name,
                                 std::uint8_t* block);

// Loads the libraries the fit reads photos with where the system loads them
// at run time (Windows: libheif.dll and libexif.dll beside the decoder), for the decoder to
// call before it gives up the rights a load needs; a photo format whose
// library did not load is not read.
void LoadFitLibraries();
