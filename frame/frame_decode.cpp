#include "frame_decode.h"

#include <cstring>

#include "picture_reader.h"

#if defined(__BYTE_ORDER__)
// FreeImage keeps 5-6-5 words in host order; the frame wants them low byte
// first, so the rows are copied unchanged only on little-endian hosts.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "frame packing assumes a little-endian host");
#endif

namespace {

constexpr int kLoadDefault = 0;
bool HasFrameSize(const FreeImageCalls& fi, FIBITMAP* bitmap) {
  return fi.GetWidth(bitmap) == kFrameWidth && fi.GetHeight(bitmap) == kFrameHeight;
}

bool IsFrameFormat(const FreeImageCalls& fi, FIBITMAP* bitmap) {
  return HasFrameSize(fi, bitmap) && fi.GetBPP(bitmap) == 16 &&
         fi.GetPitch(bitmap) == kFrameRowBytes && fi.GetBits(bitmap) != nullptr;
}

// FreeImage keeps scanlines bottom row first: scanline k is picture row
// kFrameHeight - 1 - k. The frame wants the top row first.
void PackFrame(const std::uint8_t* bits, std::uint8_t* frame) {
  for (std::size_t y = 0; y < kFrameHeight; ++y) {
    const std::uint8_t* scanline = bits + (kFrameHeight - 1 - y) * kFrameRowBytes;
    std::memcpy(frame + y * kFrameRowBytes, scanline, kFrameRowBytes);
  }
}

// The loaded bitmap's frame, packed into `frame`; the loaded bitmap stays.
FrameOutcome PackConverted(const FreeImageCalls& fi, FIBITMAP* loaded, std::uint8_t* frame) {
  FIBITMAP* converted = ConvertToFrameFormat(fi, loaded);
  const bool convertible = converted != nullptr && IsFrameFormat(fi, converted);
  if (convertible) {
    PackFrame(fi.GetBits(converted), frame);
  }
  fi.Unload(converted);
  return convertible ? FrameOutcome::FrameReady : FrameOutcome::ImageNotConvertible;
}

// True when the header alone says the picture has the wrong size, where the
// format can tell it without decoding: a small file may declare a picture
// of gigabytes.
bool HeaderHasWrongSize(const FreeImageCalls& fi, FREE_IMAGE_FORMAT format, PictureReader& reader) {
  if (!fi.FIFSupportsNoPixels(format)) {
    return false;
  }
  FIBITMAP* header = LoadPicture(fi, format, reader, FIF_LOAD_NOPIXELS);
  const bool wrong = header != nullptr && !HasFrameSize(fi, header);
  fi.Unload(header);
  return wrong;
}

}  // namespace

FIBITMAP* ToStandardBitmap(const FreeImageCalls& fi, FIBITMAP* bitmap) {
  switch (fi.GetImageType(bitmap)) {
    case FIT_RGB16:
      return fi.ConvertTo24Bits(bitmap);  // keeps the high 8 bits
    case FIT_RGBA16:
      return fi.ConvertTo32Bits(bitmap);
    case FIT_UINT16:
      return fi.ConvertTo8Bits(bitmap);
    case FIT_RGBF:
    case FIT_RGBAF:
      return fi.ToneMapping(bitmap, FITMO_DRAGO03, 0, 0);  // the operator's defaults
    case FIT_INT16:
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
    case FIT_DOUBLE:
      return fi.ConvertToStandardType(bitmap, TRUE);
    default:
      return nullptr;
  }
}

FIBITMAP* ConvertToFrameFormat(const FreeImageCalls& fi, FIBITMAP* loaded) {
  if (fi.GetImageType(loaded) == FIT_BITMAP) {
    return fi.ConvertTo16Bits565(loaded);
  }
  FIBITMAP* standard = ToStandardBitmap(fi, loaded);
  if (standard == nullptr) {
    return nullptr;
  }
  FIBITMAP* converted = fi.ConvertTo16Bits565(standard);
  fi.Unload(standard);
  return converted;
}

FrameOutcome DecodeFrame(const FreeImageCalls& fi, std::FILE* picture, const char* name,
                         std::uint8_t* frame) {
  PictureReader reader = ReaderOf(picture);
  const FREE_IMAGE_FORMAT format = FindReadableFormat(fi, reader, name);
  if (format == FIF_UNKNOWN) {
    return FrameOutcome::ImageNotLoadable;
  }
  if (HeaderHasWrongSize(fi, format, reader)) {
    return FrameOutcome::ImageWrongSize;
  }
  FIBITMAP* loaded = LoadPicture(fi, format, reader, kLoadDefault);
  if (loaded == nullptr) {
    return FrameOutcome::ImageNotLoadable;
  }
  const FrameOutcome outcome =
      HasFrameSize(fi, loaded) ? PackConverted(fi, loaded, frame) : FrameOutcome::ImageWrongSize;
  fi.Unload(loaded);
  return outcome;
}
