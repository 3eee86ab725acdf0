#include "photo_decode.h"

#include <jxl/decode.h>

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
  if (IsHeif(head, got)) {
    return LoadHeif(fi, picture, most_pixels, bitmap);
  }
  const JxlSignature jxl = JxlSignatureCheck(head, got);
  if (jxl == JXL_SIG_CODESTREAM || jxl == JXL_SIG_CONTAINER) {
    return LoadJxl(fi, picture, most_pixels, bitmap);
  }
  return PhotoLoad::NotAPhoto;
}
