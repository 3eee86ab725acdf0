// Test pictures written without FreeImage (P6 PPM is top row first by
// definition; PNG through libpng), and the frame a picture must become.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
  std::uint8_t r, g, b;
};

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

// The 5-6-5 word of a colour as FreeImage reduces it: each channel truncated.
std::uint16_t To565(Rgb colour);
// The kFrameBytes a picture of the frame's size must become.
std::vector<std::uint8_t> ExpectedFrame(const Picture& picture);

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// A fresh directory for one test, removed by the caller's ScopedDir.
struct ScopedDir {
  ScopedDir();
  ~ScopedDir();
  ScopedDir(const ScopedDir&) = delete;
  ScopedDir& operator=(const ScopedDir&) = delete;
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::string path;
};
