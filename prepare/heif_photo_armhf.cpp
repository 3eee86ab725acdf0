// armhf builds read no HEIF: Debian's armhf libde265 (libheif's HEVC
// decoder, linked whenever libheif is) asks for an executable stack, and
// loading it makes every stack of the process, the confined decoder's
// among them, writable and executable, and the decoder's filter then ends
// it at its first thread start. A HEIC or AVIF file is left to FreeImage,
// which does not read it either, so vantrel_prepare says it cannot read it.
#include "photo_codecs.h"

bool LoadHeifCalls() { return false; }

bool IsHeifPhoto(const std::uint8_t* /*head*/, std::size_t /*bytes*/) { return false; }

PhotoLoad LoadHeif(const FreeImageCalls& /*fi*/, std::FILE* /*picture*/,
                   unsigned long long /*most_pixels*/, FIBITMAP*& /*bitmap*/) {
  return PhotoLoad::NotLoadable;
}
