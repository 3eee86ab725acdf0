// Where a container keeps its orientation, on files written here chunk by
// chunk: a PNG's eXIf chunk and a WebP's EXIF chunk, read with libexif
// (the Linux build's; the Windows build has none of it).
#include "container_orientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An EXIF block as PNG and WebP keep it: a TIFF header and one directory
// holding the Orientation tag alone, in either byte order.
Bytes ExifWithOrientation(bool big_endian, std::uint8_t value) {
  if (big_endian) {
    return {'M', 'M', 0, 42, 0, 0,     0, 8, 0, 1, 0x01, 0x12, 0, 3,
            0,   0,   0, 1,  0, value, 0, 0, 0, 0, 0,    0,    0};
  }
  return {'I', 'I', 42, 0, 8, 0,     0, 0, 1, 0, 0x12, 0x01, 3,
          0,   1,   0,  0, 0, value, 0, 0, 0, 0, 0,    0,    0};
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// A PNG chunk; the CRC is not checked by the search, so it is zero.
Bytes PngChunk(const char* type, const Bytes& data) {
  const auto n = static_cast<std::uint32_t>(data.size());
  Bytes chunk = {static_cast<std::uint8_t>(n >> 24U), static_cast<std::uint8_t>(n >> 16U),
                 static_cast<std::uint8_t>(n >> 8U), static_cast<std::uint8_t>(n)};
  chunk.insert(chunk.end(), type, type + 4);
  return Joined({chunk, data, {0, 0, 0, 0}});
}

// A RIFF chunk, padded to an even length.
Bytes RiffChunk(const char* type, const Bytes& data) {
  const auto n = static_cast<std::uint32_t>(data.size());
  Bytes chunk(type, type + 4);
  for (unsigned shift = 0; shift < 32; shift += 8) {
    chunk.push_back(static_cast<std::uint8_t>(n >> shift));
  }
  chunk.insert(chunk.end(), data.begin(), data.end());
  if (n % 2 != 0) {
    chunk.push_back(0);
  }
  return chunk;
}

const Bytes kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
const Bytes kPngHeader = PngChunk("IHDR", Bytes(13));
const Bytes kImageData = PngChunk("IDAT", Bytes(7));
const Bytes kExifName = {'E', 'x', 'i', 'f', 0, 0};

Bytes Webp(const Bytes& chunks) {
  const auto n = static_cast<std::uint32_t>(chunks.size() + 4);
  Bytes riff = {'R', 'I', 'F', 'F'};
  for (unsigned shift = 0; shift < 32; shift += 8) {
    riff.push_back(static_cast<std::uint8_t>(n >> shift));
  }
  return Joined({riff, {'W', 'E', 'B', 'P'}, chunks});
}

// VP8X with the EXIF flag set or not; an odd-sized image chunk, so that
// the padding counts.
Bytes WebpWith(std::uint8_t flags, const Bytes& exif) {
  Bytes vp8x(10);
  vp8x[0] = flags;
  return Webp(
      Joined({RiffChunk("VP8X", vp8x), RiffChunk("VP8L", Bytes(5)), RiffChunk("EXIF", exif)}));
}

Bytes Cut(Bytes file, std::size_t bytes) {
  file.resize(file.size() - bytes);
  return file;
}

struct ContainerCase {
  const char* name;
  FREE_IMAGE_FORMAT format;
  Bytes file;
  Orientation expected;
};

TEST(ContainerOrientation, IsFoundWhereEachContainerKeepsIt) {
  const ContainerCase cases[] = {
      {"PNG, eXIf before IDAT, big-endian", FIF_PNG,
       Joined(
           {kPngSignature, kPngHeader, PngChunk("eXIf", ExifWithOrientation(true, 6)), kImageData}),
       Orientation::RightTop},
      {"PNG, little-endian", FIF_PNG,
       Joined({kPngSignature, kPngHeader, PngChunk("eXIf", ExifWithOrientation(false, 3)),
               kImageData}),
       Orientation::BottomRight},
      {"PNG, eXIf after IDAT: not read", FIF_PNG,
       Joined(
           {kPngSignature, kPngHeader, kImageData, PngChunk("eXIf", ExifWithOrientation(true, 6))}),
       Orientation::TopLeft},
      {"WebP, bare TIFF data", FIF_WEBP, WebpWith(0x08, ExifWithOrientation(false, 8)),
       Orientation::LeftBottom},
      {"WebP, after EXIF's name", FIF_WEBP,
       WebpWith(0x08, Joined({kExifName, ExifWithOrientation(true, 5)})), Orientation::LeftTop},
      {"WebP, VP8X without the EXIF flag", FIF_WEBP, WebpWith(0x00, ExifWithOrientation(false, 8)),
       Orientation::TopLeft},
      {"WebP, an EXIF chunk cut short", FIF_WEBP,
       Cut(WebpWith(0x08, ExifWithOrientation(false, 8)), 12), Orientation::TopLeft},
      {"WebP, a value outside the eight", FIF_WEBP, WebpWith(0x08, ExifWithOrientation(false, 9)),
       Orientation::TopLeft},
  };
  for (const ContainerCase& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(c.file.data(), 1, c.file.size(), file), c.file.size());
    EXPECT_EQ(ContainerOrientation(c.format, file), c.expected) << c.name;
    std::fclose(file);
  }
}

}  // namespace
