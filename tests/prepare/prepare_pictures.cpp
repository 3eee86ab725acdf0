/*
 * Builds in-memory pictures for the tests, runs the prepare program with given arguments, and
 * checks the PNG pixels that come back. Pictures are filled pixel by pixel from a colour function,
 * and the checks all read the output through one pixel accessor, either at sample points with a
 * tolerance or exactly over rows. A separate path assembles a PNG chunk by chunk, so that its
 * header can declare far more than its data holds.
 */
#include "prepare_pictures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "frame_layout.h"

namespace {

void AppendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  // Most significant byte first: 20000 (0x4e20) is appended as 0, 0, 0x4e, 0x20.
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<std::uint8_t>(value >> static_cast<unsigned>(shift)));
  }
}

void AppendChunk(std::vector<std::uint8_t>& png, const char* type,
                 const std::vector<std::uint8_t>& data) {
  AppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
  // Takes exactly four characters of `type`, without a terminator. Type and data are joined
  // because the CRC covers both but not the length, which is why the length is written separately.
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  AppendBigEndian(
      png, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

}  // namespace

ToolRun Prepare(const std::vector<std::string>& args) {
  return RunProgram(VANTREL_PREPARE_PATH, args, {});
}

// Calls `colour` once per pixel, row by row from the left, so a callback that keeps state, such as
// a noise seed, gives the same picture every time.
Picture Filled(int width, int height, const std::function<Rgb(int, int)>& colour) {
  Picture picture{
      width, height,
      std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.pixels[PixelIndex(picture, x, y)] = colour(x, y);
    }
  }
  return picture;
}

Picture Quarters(int width, int height) {
  return Filled(width, height, [=](int x, int y) {
    // With an odd side the middle column or row belongs to the right or bottom: width 5 splits
    // into 2 and 3.
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    return bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
  });
}

// Expects tightly packed three-byte pixels and does no bounds check, so the caller must know that
// the picture was read and contains the point.
Rgb PixelOf(const PngFile& png, int x, int y) {
  const std::size_t at =
      (static_cast<std::size_t>(y) * png.width + static_cast<std::size_t>(x)) * 3;
  return Rgb{png.rgb[at], png.rgb[at + 1], png.rgb[at + 2]};
}

bool Near(Rgb a, Rgb b) {
  // The limit holds for each channel separately and includes 48 itself.
  const auto close = [](int p, int q) { return std::abs(p - q) <= 48; };
  return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

std::string Text(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

void ExpectCorners(const PngFile& png, const Corners& expected, const std::string& what) {
  // On failure this returns from the helper alone, before any pixel is indexed; the calling test
  // carries on.
  ASSERT_TRUE(png.read) << what;
  const int w = static_cast<int>(png.width);
  const int h = static_cast<int>(png.height);
  // Samples the middle of each quarter, away from the blurred seams: at 480 x 272, columns 120 and
  // 360, rows 68 and 204.
  const std::pair<Rgb, Rgb> checks[] = {
      {PixelOf(png, w / 4, h / 4), expected.top_left},
      {PixelOf(png, 3 * w / 4, h / 4), expected.top_right},
      {PixelOf(png, w / 4, 3 * h / 4), expected.bottom_left},
      {PixelOf(png, 3 * w / 4, 3 * h / 4), expected.bottom_right}};
  const char* names[] = {"top left", "top right", "bottom left", "bottom right"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(Near(checks[i].first, checks[i].second))
        << what << ", " << names[i] << ": " << Text(checks[i].first) << " for "
        << Text(checks[i].second);
  }
}

std::vector<std::uint8_t> BombPng() {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  AppendBigEndian(header, 20000);
  AppendBigEndian(header, 20000);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  AppendChunk(png, "IHDR", header);
  // One filter byte, then three bytes for each of the 20000 pixels: 60001 zeros.
  const std::vector<std::uint8_t> row(1 + 20000 * 3, 0);
  std::vector<std::uint8_t> compressed(compressBound(static_cast<uLong>(row.size())));
  // Holds the buffer's capacity going in and the compressed length coming out, to which the buffer
  // is then trimmed.
  uLongf size = static_cast<uLongf>(compressed.size());
  compress(compressed.data(), &size, row.data(), static_cast<uLong>(row.size()));
  compressed.resize(size);
  AppendChunk(png, "IDAT", compressed);
  AppendChunk(png, "IEND", {});
  return png;
}

void ExpectRows(const PngFile& png, int first, int last, Rgb colour, const std::string& what) {
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const Rgb p = PixelOf(png, x, y);
      // Exact, unlike `Near`, and stops at the first differing pixel rather than reporting
      // thousands.
      ASSERT_TRUE(p.r == colour.r && p.g == colour.g && p.b == colour.b)
          << what << " at " << x << "," << y << ": " << Text(p);
    }
  }
}

bool OnLattice(Rgb p) {
  // Drops the low bits and widens again: a red of 100 becomes 12, and passes only if widening 12
  // gives 100 back.
  return Widen(p.r >> 3U, 5) == p.r && Widen(p.g >> 2U, 6) == p.g && Widen(p.b >> 3U, 5) == p.b;
}

std::string Said(const std::string& text) { return text + kConsoleLineEnd; }
