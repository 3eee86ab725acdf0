// The Windows decoder is built without the photo libraries (libheif, libjxl,
// libexif, and libtiff outside FreeImage): it reads what FreeImage reads,
// upright by a JPEG's EXIF alone.
#include "container_orientation.h"
#include "photo_decode.h"

PhotoLoad LoadPhoto(const FreeImageCalls& /*fi*/, std::FILE* /*picture*/,
                    unsigned long long /*most_pixels*/, FIBITMAP*& /*bitmap*/) {
  return PhotoLoad::NotAPhoto;
}

Orientation ContainerOrientation(FREE_IMAGE_FORMAT /*format*/, std::FILE* /*picture*/) {
  return Orientation::TopLeft;
}
