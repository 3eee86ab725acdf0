#include "container_orientation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exif_calls.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// libexif reads no more of a block than a JPEG's APP1 segment holds, and the
// orientation lies in its first directory.
constexpr std::uint32_t kMostExifBytes = 64 * 1024;
// libexif takes a block as a JPEG carries it, after the segment's name;
// PNG and WebP keep the TIFF structure alone (a few writers add the name).
constexpr std::uint8_t kExifName[] = {'E', 'x', 'i', 'f', 0, 0};

constexpr std::size_t kPngSignatureBytes = 8;
constexpr std::size_t kChunkHeadBytes = 8;
constexpr std::size_t kPngCrcBytes = 4;
// A PNG's chunk is no longer than this, and a WebP's that is skipped is
// taken to be no longer either (so that its skip fits a long everywhere).
constexpr std::uint32_t kMostChunk = 0x7FFFFFFFU - kPngCrcBytes;

constexpr std::size_t kRiffHeadBytes = 12;
// VP8X's flag for an EXIF chunk further on.
constexpr std::uint8_t kWebpHasExif = 0x08;

bool ReadExact(std::FILE* picture, void* into, std::size_t bytes) {
  return std::fread(into, 1, bytes, picture) == bytes;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24U | static_cast<std::uint32_t>(p[1]) << 16U |
         static_cast<std::uint32_t>(p[2]) << 8U | p[3];
}

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[3]) << 24U | static_cast<std::uint32_t>(p[2]) << 16U |
         static_cast<std::uint32_t>(p[1]) << 8U | p[0];
}

// A RIFF chunk's data is padded to an even length.
long Padded(std::uint32_t length) {
  return static_cast<long>(length) + static_cast<long>(length & 1U);
}

bool IsType(const std::uint8_t* head, const char* type) { return std::memcmp(head, type, 4) == 0; }

// The first `length` bytes on (kMostExifBytes at most), with EXIF's name
// before them where they lack it.
Bytes ExifBlock(std::FILE* picture, std::uint32_t length) {
  Bytes block(std::size(kExifName) + std::min(length, kMostExifBytes));
  std::uint8_t* data = block.data() + std::size(kExifName);
  const std::size_t bytes = block.size() - std::size(kExifName);
  if (!ReadExact(picture, data, bytes)) {
    return {};
  }
  if (bytes >= std::size(kExifName) && std::memcmp(data, kExifName, std::size(kExifName)) == 0) {
    block.erase(block.begin(), block.begin() + std::size(kExifName));
  } else {
    std::memcpy(block.data(), kExifName, std::size(kExifName));
  }
  return block;
}

// A PNG's eXIf chunk comes before its image data.
Bytes PngExif(std::FILE* picture) {
  std::rewind(picture);
  if (std::fseek(picture, kPngSignatureBytes, SEEK_SET) != 0) {
    return {};
  }
  std::uint8_t head[kChunkHeadBytes];
  while (ReadExact(picture, head, sizeof head)) {
    const std::uint32_t length = BigEndian32(head);
    if (IsType(head + 4, "eXIf")) {
      return ExifBlock(picture, length);
    }
    if (IsType(head + 4, "IDAT") || IsType(head + 4, "IEND") || length > kMostChunk ||
        std::fseek(picture, static_cast<long>(length + kPngCrcBytes), SEEK_CUR) != 0) {
      break;
    }
  }
  return {};
}

// A WebP with metadata starts with a VP8X chunk that says whether an EXIF
// chunk follows, after the image's.
Bytes WebpExif(std::FILE* picture) {
  std::rewind(picture);
  std::uint8_t head[kChunkHeadBytes];
  std::uint8_t flags = 0;
  if (std::fseek(picture, kRiffHeadBytes, SEEK_SET) != 0 ||
      !ReadExact(picture, head, sizeof head) || !IsType(head, "VP8X") ||
      !ReadExact(picture, &flags, 1) || (flags & kWebpHasExif) == 0) {
    return {};
  }
  std::uint32_t length = LittleEndian32(head + 4);
  if (length == 0) {
    return {};
  }
  long skip = Padded(length) - 1;  // past VP8X's rest
  for (;;) {
    if (std::fseek(picture, skip, SEEK_CUR) != 0 || !ReadExact(picture, head, sizeof head)) {
      return {};
    }
    length = LittleEndian32(head + 4);
    if (IsType(head, "EXIF")) {
      return ExifBlock(picture, length);
    }
    if (length > kMostChunk) {
      return {};
    }
    skip = Padded(length);
  }
}

Orientation OrientationOfExif(const Bytes& block) {
  const ExifCalls* calls = TheExifCalls();
  if (block.empty() || calls == nullptr) {
    return Orientation::TopLeft;
  }
  ExifData* exif = calls->NewFromData(block.data(), static_cast<unsigned>(block.size()));
  if (exif == nullptr) {
    return Orientation::TopLeft;
  }
  const ExifEntry* entry = calls->GetEntry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  Orientation orientation = Orientation::TopLeft;
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
      entry->data != nullptr) {
    orientation = OrientationOfTag(calls->GetShort(entry->data, calls->GetByteOrder(exif)));
  }
  calls->Unref(exif);
  return orientation;
}

}  // namespace

Orientation ContainerOrientation(FREE_IMAGE_FORMAT format, std::FILE* picture) {
  switch (format) {
    case FIF_PNG:
      return OrientationOfExif(PngExif(picture));
    case FIF_WEBP:
      return OrientationOfExif(WebpExif(picture));
    case FIF_TIFF:
      return TiffOrientation(picture);
    default:
      break;
  }
  return Orientation::TopLeft;
}
