#include "bench_pictures.h"

#include <FreeImage.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "frame_layout.h"

namespace {

struct Colour {
  int r, g, b;  // 0..255
};

// Smooth shading across the frame with a little sensor-like noise, so that
// compressors and decoders do about the work a photograph gives them.
Colour PhotoLike(int x, int y, std::mt19937& random) {
  const double shade = 0.5 + 0.25 * std::sin(x / 37.0) + 0.2 * std::cos(y / 23.0 + x / 91.0);
  const auto level = [&](double value) {
    const int noise = static_cast<int>(random() % 7) - 3;
    return std::clamp(static_cast<int>(value * 255) + noise, 0, 255);
  };
  return {level(shade), level(1.0 - shade * 0.8), level(x / 479.0)};
}

// A screen of a few flat panels, as a user interface or a test card has.
Colour Flat(int x, int y) {
  if (y < 40) {
    return {32, 64, 160};
  }
  if (x < 160) {
    return {240, 240, 240};
  }
  return y < 200 ? Colour{250, 200, 0} : Colour{20, 20, 20};
}

// Fills a 24-bit bitmap; FreeImage keeps rows bottom first, in B, G, R order.
FIBITMAP* MakeScene(bool flat) {
  FIBITMAP* bitmap = FreeImage_Allocate(kFrameWidth, kFrameHeight, 24);
  if (bitmap == nullptr) {
    return nullptr;
  }
  std::mt19937 random(42);
  for (int y = 0; y < kFrameHeight; ++y) {
    BYTE* scanline = FreeImage_GetScanLine(bitmap, kFrameHeight - 1 - y);
    for (int x = 0; x < kFrameWidth; ++x) {
      const Colour c = flat ? Flat(x, y) : PhotoLike(x, y, random);
      scanline[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(c.r);
      scanline[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(c.g);
      scanline[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(c.b);
    }
  }
  return bitmap;
}

// The same scene at 16 bits a channel, with low bytes that differ from the
// high ones, so that the decoder cannot take a shortcut.
FIBITMAP* MakeScene16(FIBITMAP* scene) {
  FIBITMAP* wide = FreeImage_AllocateT(FIT_RGB16, kFrameWidth, kFrameHeight);
  if (wide == nullptr) {
    return nullptr;
  }
  for (int row = 0; row < kFrameHeight; ++row) {
    const BYTE* from = FreeImage_GetScanLine(scene, row);
    auto* to = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(wide, row));
    for (int x = 0; x < kFrameWidth; ++x) {
      const auto widen = [&](int channel) {
        return static_cast<WORD>(from[x * 3 + channel] << 8 | ((x + row) & 0xFF));
      };
      to[x] = FIRGB16{widen(FI_RGBA_RED), widen(FI_RGBA_GREEN), widen(FI_RGBA_BLUE)};
    }
  }
  return wide;
}

// GIF holds palette pictures only.
bool SaveGif(FIBITMAP* scene, const char* path) {
  FIBITMAP* palette = FreeImage_ColorQuantize(scene, FIQ_WUQUANT);
  const bool saved = palette != nullptr && FreeImage_Save(FIF_GIF, palette, path, GIF_DEFAULT);
  FreeImage_Unload(palette);
  return saved;
}

bool SavePng16(FIBITMAP* scene, const char* path) {
  FIBITMAP* wide = MakeScene16(scene);
  const bool saved = wide != nullptr && FreeImage_Save(FIF_PNG, wide, path, PNG_DEFAULT);
  FreeImage_Unload(wide);
  return saved;
}

bool SaveScene(BenchPicture picture, FIBITMAP* scene, const char* path) {
  switch (picture) {
    case BenchPicture::PhotoPng:
    case BenchPicture::FlatPng:
      return FreeImage_Save(FIF_PNG, scene, path, PNG_DEFAULT);
    case BenchPicture::Bmp:  // FreeImage writes the 40-byte header
      return FreeImage_Save(FIF_BMP, scene, path, BMP_DEFAULT);
    case BenchPicture::Jpeg:
      return FreeImage_Save(FIF_JPEG, scene, path, JPEG_DEFAULT);
    case BenchPicture::Gif:
      return SaveGif(scene, path);
    case BenchPicture::Png16:
      return SavePng16(scene, path);
  }
  return false;
}

}  // namespace

bool WriteBenchPicture(BenchPicture picture, const std::string& path) {
  FIBITMAP* scene = MakeScene(picture == BenchPicture::FlatPng);
  const bool saved = scene != nullptr && SaveScene(picture, scene, path.c_str());
  FreeImage_Unload(scene);
  return saved;
}

bool WriteSizeBomb(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool written = false;
  if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, kBombSide, kBombSide, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Zero rows need no filter; Z_RLE packs them as tightly as level 9, far faster.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    std::vector<png_byte> row(kBombSide, 0);
    for (unsigned y = 0; y < kBombSide; ++y) {
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && written;
}
