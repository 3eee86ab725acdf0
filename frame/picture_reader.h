// Reading the one opened picture through FreeImage's handle interface, as
// FreeImage's own file functions do, and finding its format.
#pragma once

#include <cstdio>

#include "freeimage_calls.h"

// One read of the picture from its start: the C library's buffering turns
// the readers' many small reads into few system calls on the one opened
// descriptor. Nothing is ever written through it.
struct PictureReader {
  FreeImageIO io;
  std::FILE* picture;
  fi_handle Rewound() const;
};

PictureReader ReaderOf(std::FILE* picture);

// The format from the file's contents, else from its name (as a string
// only); FIF_UNKNOWN when neither gives one that FreeImage can read.
FREE_IMAGE_FORMAT FindReadableFormat(const FreeImageCalls& fi, PictureReader& reader,
                                     const char* name);
