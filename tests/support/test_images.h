// Test pictures written without FreeImage (P6 PPM is top row first by
// definition; PNG through libpng), the frame a picture must become, and a
// PNG file read back through libpng.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "test_frames.h"

struct Picture {
  int width;
  int height;
  std::vector<Rgb> pixels;  // top row first, left to right
};

// Where pixel (x, y) of `picture` is in its pixels.
inline std::size_t PixelIndex(const Picture& picture, int x, int y) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
         static_cast<std::size_t>(x);
}

// A picture whose corners are pure red (top left), pure green (top right),
// pure blue (bottom left) and white (bottom right), with gradients between,
// so that any flip, shift or channel swap changes the frame.
Picture MakeTestCard(int width, int height);

// Writes a binary PPM; with `sixteen_bits` each sample v is stored as v*257.
bool WritePpm(const std::string& path, const Picture& picture, bool sixteen_bits = false);

enum class PngLayout { Rgb8, Rgb16, Grey16 };
// Grey16 stores each pixel's green sample as the grey level.
bool WritePng(const std::string& path, const Picture& picture, PngLayout layout = PngLayout::Rgb8);

// How a Windows bitmap stores its pixels: 24-bit BI_RGB; 32-bit and 16-bit
// bit fields (8-8-8-8 with alpha, 5-6-5, 5-5-5); 16-bit BI_RGB (5-5-5); an
// 8-bit palette plain, RLE8 or RLE4 (the last two of 16 colours at most).
enum class BmpPixels { Rgb24, Alpha32, Masks565, Masks555, Rgb555, Palette8, Rle8, Rle4 };

struct BmpForm {
  int info_bytes = 40;  // the info header's size: 40, 52, 56, 108 or 124
  BmpPixels pixels = BmpPixels::Rgb24;
  bool top_down = false;  // rows top first, as a negative height says
  // Bytes between the palette and the pixels, as a colour profile embedded
  // there leaves (the 124-byte header names it; readers skip it).
  int profile_bytes = 0;
};

// A Windows bitmap of `picture` written by hand, its colour masks in the
// header where it is long enough and after a 40-byte one. For the palette
// kinds, the picture's colours must be those of PaletteCard.
std::vector<std::uint8_t> BmpBytes(const Picture& picture, const BmpForm& form);

// A picture of 16 colours in diagonal bands, pure red top left, pure green
// top right, pure blue bottom left and white bottom right: the palette the
// BMP writer's palette kinds hold.
Picture PaletteCard(int width, int height);

// The kFrameBytes a picture of the frame's size must become.
std::vector<std::uint8_t> ExpectedFrame(const Picture& picture);

struct PngFile {
  bool read = false;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  png_uint_32 format = 0;         // the file's own layout, as libpng describes it
  std::vector<std::uint8_t> rgb;  // 8-bit RGB, top row first
};
PngFile ReadPng(const std::string& path);
