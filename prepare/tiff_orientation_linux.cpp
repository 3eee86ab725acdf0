// A TIFF's own Orientation tag, read by libtiff from the first directory
// through the decoder's stream.
#include <tiffio.h>

#include <cstdint>

#include "container_orientation.h"

namespace {

// libtiff reads the TIFF's first directory through these, from the stream;
// it maps nothing and writes nothing.
tsize_t ReadTiff(thandle_t picture, tdata_t into, tsize_t bytes) {
  return static_cast<tsize_t>(
      std::fread(into, 1, static_cast<std::size_t>(bytes), static_cast<std::FILE*>(picture)));
}
tsize_t WriteNoTiff(thandle_t /*picture*/, tdata_t /*from*/, tsize_t /*bytes*/) { return 0; }
toff_t SeekTiff(thandle_t picture, toff_t offset, int origin) {
  std::FILE* file = static_cast<std::FILE*>(picture);
  if (std::fseek(file, static_cast<long>(offset), origin) != 0) {
    return static_cast<toff_t>(-1);
  }
  return static_cast<toff_t>(std::ftell(file));
}
int CloseNoTiff(thandle_t /*picture*/) { return 0; }
toff_t TiffSize(thandle_t picture) {
  std::FILE* file = static_cast<std::FILE*>(picture);
  const long at = std::ftell(file);
  const bool found = std::fseek(file, 0, SEEK_END) == 0;
  const long size = std::ftell(file);
  return found && at >= 0 && size >= 0 && std::fseek(file, at, SEEK_SET) == 0
             ? static_cast<toff_t>(size)
             : 0;
}
int MapNoTiff(thandle_t /*picture*/, tdata_t* /*base*/, toff_t* /*size*/) { return 0; }
void UnmapNoTiff(thandle_t /*picture*/, tdata_t /*base*/, toff_t /*size*/) {}

}  // namespace

Orientation TiffOrientation(std::FILE* picture) {
  std::rewind(picture);
  // "m": never mapped, read through the calls above.
  TIFF* tiff = TIFFClientOpen("picture", "rm", picture, ReadTiff, WriteNoTiff, SeekTiff,
                              CloseNoTiff, TiffSize, MapNoTiff, UnmapNoTiff);
  if (tiff == nullptr) {
    return Orientation::TopLeft;
  }
  std::uint16_t value = 0;
  const bool found = TIFFGetField(tiff, TIFFTAG_ORIENTATION, &value) == 1;
  TIFFClose(tiff);
  return found ? OrientationOfTag(value) : Orientation::TopLeft;
}
