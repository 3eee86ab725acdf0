// The decoded rows of a photo, 8-bit RGB or RGBA top row first as the
// photo libraries give them, into a FreeImage bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "freeimage_calls.h"

struct PhotoSize {
  int width = 0;
  int height = 0;
  bool alpha = false;
};

// True where a picture of `width` x `height` has more than `most_pixels`.
bool MorePixelsThan(long long width, long long height, unsigned long long most_pixels);

// A bitmap of the size: 24-bit, or 32-bit with alpha. Null when FreeImage
// could not allocate it.
FIBITMAP* AllocatePhoto(const FreeImageCalls& fi, const PhotoSize& size);

// Copies `count` pixels of photo row `y`, from column `x` on, into the
// bitmap (FreeImage keeps rows bottom first and blue first).
void PutPhotoPixels(const FreeImageCalls& fi, FIBITMAP* bitmap, const PhotoSize& size, int x, int y,
                    std::size_t count, const std::uint8_t* pixels);

// Owns a photo's bitmap until it is handed on.
struct OwnedPhoto {
  const FreeImageCalls& fi;
  FIBITMAP* bitmap = nullptr;
  explicit OwnedPhoto(const FreeImageCalls& calls) : fi(calls) {}
  ~OwnedPhoto() {
    if (bitmap != nullptr) {
      fi.Unload(bitmap);
    }
  }
  OwnedPhoto(const OwnedPhoto&) = delete;
  OwnedPhoto& operator=(const OwnedPhoto&) = delete;
  FIBITMAP* Release() {
    FIBITMAP* handed = bitmap;
    bitmap = nullptr;
    return handed;
  }
};
