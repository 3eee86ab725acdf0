// The orientation a picture's container records where FreeImage's own
// metadata gives none: a PNG's eXIf chunk and a WebP's EXIF chunk, each an
// EXIF block read by libexif, and a TIFF's own Orientation tag, read by
// libtiff. Runs in the confined decoder, on the one stream.
#pragma once

#include <cstdio>

#include "freeimage_calls.h"
#include "orientation.h"

// TopLeft where the format keeps none, the container has none, or it
// cannot be read; `picture` is left anywhere.
Orientation ContainerOrientation(FREE_IMAGE_FORMAT format, std::FILE* picture);
