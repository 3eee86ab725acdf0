#include "frame_builder.h"

#include <tiffio.h>

#include <cstring>

#if defined(__BYTE_ORDER__)
// FreeImage keeps 5-6-5 words in host order; the frame wants them low byte
// first, so the rows are copied unchanged only on little-endian hosts.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "frame packing assumes a little-endian host");
#endif

namespace {

constexpr int kLoadDefault = 0;
constexpr int kDetectFromWholeFile = 0;

// FreeImage decodes TIFF through the system's libtiff, whose default handlers
// print every warning (unknown tags are common) on standard error.
void QuietDecoders() {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
}

// The format from the file's contents, else from its name; FIF_UNKNOWN when
// neither gives one that FreeImage can read.
FREE_IMAGE_FORMAT FindReadableFormat(const char* path) {
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, kDetectFromWholeFile);
  if (format == FIF_UNKNOWN) {
    format = FreeImage_GetFIFFromFilename(path);
  }
  if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
    return FIF_UNKNOWN;
  }
  return format;
}

bool HasFrameSize(FIBITMAP* bitmap) {
  return FreeImage_GetWidth(bitmap) == kFrameWidth && FreeImage_GetHeight(bitmap) == kFrameHeight;
}

// The size from the header alone, where the format can tell it without
// decoding: a small file may declare a picture of gigabytes.
FIBITMAP* LoadHeaderOnly(FREE_IMAGE_FORMAT format, const char* path) {
  if (!FreeImage_FIFSupportsNoPixels(format)) {
    return nullptr;
  }
  return FreeImage_Load(format, path, FIF_LOAD_NOPIXELS);
}

// FreeImage's 5-6-5 conversion takes only standard bitmaps of up to 8 bits a
// channel; anything else is first brought to one. Null where there is no way.
FIBITMAP* ToStandardBitmap(FIBITMAP* bitmap) {
  switch (FreeImage_GetImageType(bitmap)) {
    case FIT_RGB16:
      return FreeImage_ConvertTo24Bits(bitmap);  // keeps the high 8 bits
    case FIT_RGBA16:
      return FreeImage_ConvertTo32Bits(bitmap);
    case FIT_UINT16:
      return FreeImage_ConvertTo8Bits(bitmap);
    case FIT_RGBF:
    case FIT_RGBAF:
      return FreeImage_ToneMapping(bitmap, FITMO_DRAGO03);
    case FIT_INT16:
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
    case FIT_DOUBLE:
      return FreeImage_ConvertToStandardType(bitmap, TRUE);
    default:
      return nullptr;
  }
}

bool IsFrameFormat(FIBITMAP* bitmap) {
  return HasFrameSize(bitmap) && FreeImage_GetBPP(bitmap) == 16 &&
         FreeImage_GetPitch(bitmap) == kFrameRowBytes && FreeImage_GetBits(bitmap) != nullptr;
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
FrameOutcome PackConverted(FIBITMAP* loaded, std::uint8_t* frame) {
  FIBITMAP* converted = ConvertToFrameFormat(loaded);
  const bool convertible = converted != nullptr && IsFrameFormat(converted);
  if (convertible) {
    PackFrame(FreeImage_GetBits(converted), frame);
  }
  FreeImage_Unload(converted);
  return convertible ? FrameOutcome::FrameReady : FrameOutcome::ImageNotConvertible;
}

// True when the header alone says the picture has the wrong size.
bool HeaderHasWrongSize(FREE_IMAGE_FORMAT format, const char* path) {
  FIBITMAP* header = LoadHeaderOnly(format, path);
  const bool wrong = header != nullptr && !HasFrameSize(header);
  FreeImage_Unload(header);
  return wrong;
}

}  // namespace

FIBITMAP* ConvertToFrameFormat(FIBITMAP* loaded) {
  if (FreeImage_GetImageType(loaded) == FIT_BITMAP) {
    return FreeImage_ConvertTo16Bits565(loaded);
  }
  FIBITMAP* standard = ToStandardBitmap(loaded);
  if (standard == nullptr) {
    return nullptr;
  }
  FIBITMAP* converted = FreeImage_ConvertTo16Bits565(standard);
  FreeImage_Unload(standard);
  return converted;
}

FrameOutcome DecodeFrame(const char* path, std::uint8_t* frame) {
  QuietDecoders();
  const FREE_IMAGE_FORMAT format = FindReadableFormat(path);
  if (format == FIF_UNKNOWN) {
    return FrameOutcome::ImageNotLoadable;
  }
  if (HeaderHasWrongSize(format, path)) {
    return FrameOutcome::ImageWrongSize;
  }
  FIBITMAP* loaded = FreeImage_Load(format, path, kLoadDefault);
  if (loaded == nullptr) {
    return FrameOutcome::ImageNotLoadable;
  }
  const FrameOutcome outcome =
      HasFrameSize(loaded) ? PackConverted(loaded, frame) : FrameOutcome::ImageWrongSize;
  FreeImage_Unload(loaded);
  return outcome;
}
