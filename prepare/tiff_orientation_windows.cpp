// The Windows decoder has no libtiff of its own (FreeImage.dll's is inside
// it, not exported): a TIFF's Orientation tag is not read there.
#include "container_orientation.h"

Orientation TiffOrientation(std::FILE* /*picture*/) { return Orientation::TopLeft; }
