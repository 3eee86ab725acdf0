#include "photo_decode.h"

#include <cstdint>

#include "photo_codecs.h"

namespace {

// Enough for a HEIF file's ftyp box with its first brands, and for either
// JPEG XL signature.
constexpr std::size_t kHeadBytes = 32;

}  // namespace

PhotoLoad LoadPhoto(const FreeImageCalls& fi, std::FILE* picture, unsigned long long most_pixels,
                    FIBITMAP*& bitmap) {
  std::uint8_t head[kHeadBytes];
  std::rewind(picture);
  const std::size_t got = std::fread(head, 1, sizeof head, picture);
  std::rewind(picture);
  if (IsHeifPhoto(head, got)) {
    return LoadHeif(fi, picture, most_pixels, bitmap);
  }
  if (IsJxlPhoto(head, got)) {
    return LoadJxl(fi, picture, most_pixels, bitmap);
  }
  return PhotoLoad::NotAPhoto;
}
