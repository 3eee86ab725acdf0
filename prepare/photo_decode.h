// The phone and web photos FreeImage does not read: HEIF (HEIC from phones,
// AVIF) and JPEG XL, told by their contents alone, decoded upright (each
// format's own turns and mirrors applied by its library) into a FreeImage
// bitmap, so that the rest of the fit treats them as any other picture.
// Runs in the confined decoder: it reads only `picture`, through the stream.
#pragma once

#include <cstdio>

#include "freeimage_calls.h"

enum class PhotoLoad {
  NotAPhoto,    // none of these formats: FreeImage's to read
  Loaded,       // `bitmap` holds the upright picture, the caller's to unload
  NotLoadable,  // one of them, but it could not be decoded
  TooLarge,     // more than `most_pixels`, as its header says (nothing decoded)
};

// Looks at the start of `picture` (a stream open for reading) and, for a
// photo of these formats, decodes it into a 24-bit bitmap (32-bit where it
// has alpha).
PhotoLoad LoadPhoto(const FreeImageCalls& fi, std::FILE* picture, unsigned long long most_pixels,
                    FIBITMAP*& bitmap);
