// The Windows decoder is built without libjxl: a JPEG XL is not told from
// other files there, and FreeImage, which cannot read it, answers.
#include "photo_codecs.h"

bool IsJxlPhoto(const std::uint8_t* /*head*/, std::size_t /*bytes*/) { return false; }

PhotoLoad LoadJxl(const FreeImageCalls& /*fi*/, std::FILE* /*picture*/,
                  unsigned long long /*most_pixels*/, FIBITMAP*& /*bitmap*/) {
  return PhotoLoad::NotLoadable;
}
