#include "picture_reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

constexpr int kDetectFromWholeFile = 0;
constexpr long kFarthest = std::numeric_limits<long>::max();

// What a second load gives for the bytes past the end, against the first
// load's zeros.
constexpr std::uint8_t kFirstFill = 0x00;
constexpr std::uint8_t kSecondFill = 0xFF;

// The formats whose codec library is told how many bytes each read gave
// and stops, fails or fills in its own defined way at the end (libpng,
// libjpeg, libtiff, OpenJPEG, libwebp, OpenEXR, jxrlib, LibRaw).
constexpr FREE_IMAGE_FORMAT kCodecJudgesItsEnd[] = {FIF_PNG,  FIF_JPEG, FIF_TIFF, FIF_FAXG3,
                                                   FIF_J2K,  FIF_JP2,  FIF_WEBP, FIF_EXR,
                                                   FIF_JXR,  FIF_RAW};

// A Windows bitmap's fields, little-endian, at their places in the file.
constexpr long kBmpSizeField = 2;
constexpr long kBmpOffsetField = 10;
constexpr long kBmpInfoSizeField = 14;
constexpr long kBmpCompressionField = 30;
constexpr std::uint32_t kBmpBitFields = 3;
constexpr long kBmpColourMasksBytes = 12;  // red, green and blue
// The info header kinds FreeImage knows by their size but reads only as
// the 40-byte kind: the 52- and 56-byte ones with colour masks, and the
// 108- and 124-byte ones with colour space and profile fields as well.
constexpr long kBmpLongerInfoHeaders[] = {52, 56, 108, 124};

std::uint32_t Le32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void PutLe32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

PictureReader& ReaderAt(fi_handle handle) { return *static_cast<PictureReader*>(handle); }

// Where byte `at` of the view lies in the file.
long FileOffset(const PictureView& view, long at) {
  return at < view.cut_at ? at : at + view.cut_bytes;
}

// `bytes` bytes of the file from `offset` into `buffer`; the count read.
long ReadFile(PictureReader& reader, long offset, std::uint8_t* buffer, long bytes) {
  if (reader.file_position != offset && std::fseek(reader.picture, offset, SEEK_SET) != 0) {
    reader.file_position = -1;
    return 0;
  }
  const auto got = static_cast<long>(
      std::fread(buffer, 1, static_cast<std::size_t>(bytes), reader.picture));
  reader.file_position = offset + got;
  return got;
}

// Up to `bytes` bytes of the view from `at`, all within it; the count read.
long ReadView(PictureReader& reader, long at, std::uint8_t* buffer, long bytes) {
  const PictureView& view = reader.view;
  long done = 0;
  if (view.rewritten && at < kBmpHeadBytes) {
    done = std::min(bytes, kBmpHeadBytes - at);
    std::memcpy(buffer, view.head + at, static_cast<std::size_t>(done));
  }
  while (done < bytes) {
    const long from = at + done;
    const long segment_end = from < view.cut_at ? view.cut_at : view.size;
    const long wanted = std::min(bytes - done, segment_end - from);
    const long got = ReadFile(reader, FileOffset(view, from), buffer + done, wanted);
    done += got;
    if (got < wanted) {
      break;
    }
  }
  return done;
}

// `bytes` bytes of the view from the loaders' position, all within it, from
// the block where it holds them; a read too large for the block goes
// straight to the file. The count read.
long ReadBuffered(PictureReader& reader, std::uint8_t* buffer, long bytes) {
  long done = 0;
  while (done < bytes) {
    const long at = reader.position + done;
    const long in_block = reader.block_at + reader.block_bytes - at;
    if (at >= reader.block_at && in_block > 0) {
      const long part = std::min(in_block, bytes - done);
      std::memcpy(buffer + done, reader.block + (at - reader.block_at),
                  static_cast<std::size_t>(part));
      done += part;
    } else if (bytes - done >= kReaderBlockBytes) {
      return done + ReadView(reader, at, buffer + done, bytes - done);
    } else {
      reader.block_at = at;
      reader.block_bytes =
          ReadView(reader, at, reader.block, std::min(kReaderBlockBytes, reader.view.size - at));
      if (reader.block_bytes == 0) {
        break;
      }
    }
  }
  return done;
}

// FreeImage calls them by its own calling convention (stdcall on 32-bit
// Windows).
unsigned DLL_CALLCONV ReadPicture(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  PictureReader& reader = ReaderAt(handle);
  const unsigned long long asked = static_cast<unsigned long long>(size) * count;
  if (reader.position > reader.view.size) {
    reader.went_beyond = true;
  }
  const long left = std::max(0L, reader.view.size - reader.position);
  const long available = asked < static_cast<unsigned long long>(left) ? static_cast<long>(asked)
                                                                        : left;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  const long got = available > 0 ? ReadBuffered(reader, bytes, available) : 0;
  if (static_cast<unsigned long long>(got) < asked) {
    // What a longer file would have put there, so that nothing left in the
    // loader's buffer reaches the picture.
    reader.ran_out = true;
    std::memset(bytes + got, reader.fill, static_cast<std::size_t>(asked - static_cast<unsigned long long>(got)));
  }
  reader.position += got;
  return size == 0 ? 0 : static_cast<unsigned>(static_cast<unsigned long>(got) / size);
}

unsigned DLL_CALLCONV WriteNothing(void* /*buffer*/, unsigned /*size*/, unsigned /*count*/,
                                   fi_handle /*handle*/) {
  return 0;
}

// As fseek: any place from the start on, past the end too.
int DLL_CALLCONV SeekPicture(fi_handle handle, long offset, int origin) {
  PictureReader& reader = ReaderAt(handle);
  long base = 0;
  if (origin == SEEK_CUR) {
    base = reader.position;
  } else if (origin == SEEK_END) {
    base = reader.view.size;
  } else if (origin != SEEK_SET) {
    return -1;
  }
  if ((offset < 0 && base < -offset) || (offset > 0 && base > kFarthest - offset)) {
    return -1;
  }
  reader.position = base + offset;
  return 0;
}

long DLL_CALLCONV TellPicture(fi_handle handle) { return ReaderAt(handle).position; }

// The file's size; false where it has none to tell (a pipe).
bool MeasureFile(std::FILE* picture, long& size) {
  if (std::fseek(picture, 0, SEEK_END) != 0) {
    return false;
  }
  size = std::ftell(picture);
  return size >= 0;
}

bool IsLongerInfoHeader(long bytes) {
  return std::find(std::begin(kBmpLongerInfoHeaders), std::end(kBmpLongerInfoHeaders), bytes) !=
         std::end(kBmpLongerInfoHeaders);
}

bool CheckedByItsCodec(FREE_IMAGE_FORMAT format) {
  return std::find(std::begin(kCodecJudgesItsEnd), std::end(kCodecJudgesItsEnd), format) !=
         std::end(kCodecJudgesItsEnd);
}

FIBITMAP* LoadWithFill(const FreeImageCalls& fi, FREE_IMAGE_FORMAT format, PictureReader& reader,
                       int flags, std::uint8_t fill) {
  fi_handle handle = reader.Rewound();
  reader.fill = fill;
  return fi.LoadFromHandle(format, &reader.io, handle, flags);
}

bool SameBytes(const void* a, const void* b, std::size_t bytes) {
  return (a == nullptr) == (b == nullptr) && (a == nullptr || std::memcmp(a, b, bytes) == 0);
}

// The same picture: kind, size, pixels (where loaded) and palette.
bool SameBitmap(const FreeImageCalls& fi, FIBITMAP* a, FIBITMAP* b) {
  if (fi.GetImageType(a) != fi.GetImageType(b) || fi.GetWidth(a) != fi.GetWidth(b) ||
      fi.GetHeight(a) != fi.GetHeight(b) || fi.GetBPP(a) != fi.GetBPP(b) ||
      fi.GetPitch(a) != fi.GetPitch(b) || fi.GetColorsUsed(a) != fi.GetColorsUsed(b)) {
    return false;
  }
  const std::size_t pixel_bytes = static_cast<std::size_t>(fi.GetPitch(a)) * fi.GetHeight(a);
  return SameBytes(fi.GetBits(a), fi.GetBits(b), pixel_bytes) &&
         SameBytes(fi.GetPalette(a), fi.GetPalette(b), fi.GetColorsUsed(a) * sizeof(RGBQUAD));
}

}  // namespace

fi_handle PictureReader::Rewound() {
  position = 0;
  ran_out = false;
  went_beyond = false;
  fill = kFirstFill;
  return this;
}

PictureView ViewOf(const std::uint8_t* start, long start_bytes, long file_size) {
  PictureView view;
  view.size = file_size;
  view.cut_at = file_size;
  if (start_bytes < kBmpHeadBytes || start[0] != 'B' || start[1] != 'M') {
    return view;
  }
  const long info_bytes = static_cast<long>(Le32(start + kBmpInfoSizeField));
  const long end_of_headers = kBmpFileHeaderBytes + info_bytes;
  const std::uint32_t pixels_at = Le32(start + kBmpOffsetField);
  if (!IsLongerInfoHeader(info_bytes) || file_size < end_of_headers ||
      pixels_at < static_cast<std::uint32_t>(end_of_headers)) {
    return view;
  }
  const long kept = kBmpInfoHeaderBytes + (Le32(start + kBmpCompressionField) == kBmpBitFields
                                               ? kBmpColourMasksBytes
                                               : 0);
  view.rewritten = true;
  view.cut_at = kBmpFileHeaderBytes + kept;
  view.cut_bytes = info_bytes - kept;
  view.size = file_size - view.cut_bytes;
  std::memcpy(view.head, start, kBmpHeadBytes);
  const auto cut = static_cast<std::uint32_t>(view.cut_bytes);
  const std::uint32_t file_bytes = Le32(start + kBmpSizeField);
  PutLe32(view.head + kBmpSizeField, file_bytes >= cut ? file_bytes - cut : 0);
  PutLe32(view.head + kBmpOffsetField, pixels_at - cut);
  PutLe32(view.head + kBmpInfoSizeField, static_cast<std::uint32_t>(kBmpInfoHeaderBytes));
  return view;
}

PictureReader ReaderOf(std::FILE* picture) {
  PictureReader reader{{ReadPicture, WriteNothing, SeekPicture, TellPicture}, picture, {}, false,
                       0, -1, 0, false, false, 0, 0, {}};
  long size = 0;
  reader.sized = MeasureFile(picture, size);
  if (reader.sized) {
    std::uint8_t start[kBmpHeadBytes];
    const long got = ReadFile(reader, 0, start, std::min(size, kBmpHeadBytes));
    reader.view = ViewOf(start, got, size);
  }
  return reader;
}

FREE_IMAGE_FORMAT FindReadableFormat(const FreeImageCalls& fi, PictureReader& reader,
                                     const char* name) {
  if (!reader.sized) {
    return FIF_UNKNOWN;
  }
  FREE_IMAGE_FORMAT format =
      fi.GetFileTypeFromHandle(&reader.io, reader.Rewound(), kDetectFromWholeFile);
  if (format == FIF_UNKNOWN) {
    format = fi.GetFIFFromFilename(name);
  }
  if (format == FIF_UNKNOWN || !fi.FIFSupportsReading(format)) {
    return FIF_UNKNOWN;
  }
  return format;
}

FIBITMAP* LoadPicture(const FreeImageCalls& fi, FREE_IMAGE_FORMAT format, PictureReader& reader,
                      int flags) {
  FIBITMAP* first = LoadWithFill(fi, format, reader, flags, kFirstFill);
  if (first == nullptr || CheckedByItsCodec(format) || !(reader.ran_out || reader.went_beyond)) {
    return first;
  }
  bool made_of_file = !reader.went_beyond;
  if (made_of_file) {
    FIBITMAP* second = LoadWithFill(fi, format, reader, flags, kSecondFill);
    made_of_file = second != nullptr && !reader.went_beyond && SameBitmap(fi, first, second);
    fi.Unload(second);
  }
  if (!made_of_file) {
    fi.Unload(first);
    return nullptr;
  }
  return first;
}
