// The Windows decoder is built without libexif and without a libtiff of its
// own (FreeImage.dll's is inside it): there a picture is upright by a
// JPEG's EXIF alone.
#include "container_orientation.h"

Orientation ContainerOrientation(FREE_IMAGE_FORMAT /*format*/, std::FILE* /*picture*/) {
  return Orientation::TopLeft;
}
