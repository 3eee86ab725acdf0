// The orientation a picture's container records where FreeImage's own
// metadata gives none: a PNG's eXIf chunk and a WebP's EXIF chunk, each an
// EXIF block read by libexif (linked on Linux, libexif.dll on Windows), and
// a TIFF's own Orientation tag, read by libtiff (Linux). Runs in the
// confined decoder, on the one stream.
#pragma once

#include <cstdio>

#include "freeimage_calls.h"
#include "orientation.h"

// TopLeft where the format keeps none, the container has none, or it
// cannot be read; `picture` is left anywhere.
Orientation ContainerOrientation(FREE_IMAGE_FORMAT format, std::FILE* picture);

// A TIFF's own Orientation tag, read by libtiff (not in the Windows build,
// whose libtiff is inside FreeImage.dll): TopLeft without one.
Orientation TiffOrientation(std::FILE* picture);

// Loads libexif where the system loads it at run time (exif_calls.h);
// false where the EXIF of PNG and WebP is then not read.
bool LoadExifCalls();
