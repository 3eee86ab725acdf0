#include "picture_reader.h"

namespace {

constexpr int kDetectFromWholeFile = 0;

// FreeImage calls them by its own calling convention (stdcall on 32-bit
// Windows).
unsigned DLL_CALLCONV ReadPicture(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  return static_cast<unsigned>(std::fread(buffer, size, count, static_cast<std::FILE*>(handle)));
}

unsigned DLL_CALLCONV WriteNothing(void* /*buffer*/, unsigned /*size*/, unsigned /*count*/,
                                   fi_handle /*handle*/) {
  return 0;
}

int DLL_CALLCONV SeekPicture(fi_handle handle, long offset, int origin) {
  return std::fseek(static_cast<std::FILE*>(handle), offset, origin);
}

long DLL_CALLCONV TellPicture(fi_handle handle) {
  return std::ftell(static_cast<std::FILE*>(handle));
}

}  // namespace

fi_handle PictureReader::Rewound() const {
  std::rewind(picture);
  return picture;
}

PictureReader ReaderOf(std::FILE* picture) {
  return PictureReader{{ReadPicture, WriteNothing, SeekPicture, TellPicture}, picture};
}

FREE_IMAGE_FORMAT FindReadableFormat(const FreeImageCalls& fi, PictureReader& reader,
                                     const char* name) {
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
