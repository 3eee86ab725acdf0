/*
 * Moves decoded photo rows into a FreeImage bitmap. AllocatePhoto chooses the depth from
 * `size.alpha`, and PutPhotoPixels must get the same `size`, because it works out the scanline and
 * the bytes per pixel from it.
 */
#include "photo_bitmap.h"

namespace {

constexpr unsigned kOpaqueBits = 24;
constexpr unsigned kAlphaBits = 32;
constexpr std::size_t kRgb = 3;
constexpr std::size_t kRgba = 4;

}  // namespace

bool MorePixelsThan(long long width, long long height, unsigned long long most_pixels) {
  // The signs are tested before the casts, which would turn a negative side into a huge one; such
  // a side, or zero, gives false.
  return width > 0 && height > 0 &&
         static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) >
             most_pixels;
}

FIBITMAP* AllocatePhoto(const FreeImageCalls& fi, const PhotoSize& size) {
  return fi.Allocate(size.width, size.height,
                     static_cast<int>(size.alpha ? kAlphaBits : kOpaqueBits), FI_RGBA_RED_MASK,
                     FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
}

void PutPhotoPixels(const FreeImageCalls& fi, FIBITMAP* bitmap, const PhotoSize& size, int x, int y,
                    std::size_t count, const std::uint8_t* pixels) {
  const std::size_t channels = size.alpha ? kRgba : kRgb;
  // Photo row 0 of 272 goes to scanline 271.
  std::uint8_t* out =
      fi.GetScanLine(bitmap, size.height - 1 - y) + static_cast<std::size_t>(x) * channels;
  for (std::size_t i = 0; i < count; ++i, pixels += channels, out += channels) {
    out[FI_RGBA_RED] = pixels[0];
    out[FI_RGBA_GREEN] = pixels[1];
    out[FI_RGBA_BLUE] = pixels[2];
    if (size.alpha) {
      out[FI_RGBA_ALPHA] = pixels[3];
    }
  }
}
