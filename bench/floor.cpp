// floor IN OUT: the least work that turns a picture into a frame file, the
// yardstick the tool is measured against. FreeImage's detection, load and
// 5-6-5 conversion (through the tool's own conversion, so both take the same
// route for 16-bit pictures), the bottom-up rows reversed into top row first,
// and one write of the frame. No display library, no child process, no
// header-only size check.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "frame_decode.h"

namespace {

FREE_IMAGE_FORMAT DetectFormat(const char* path) {
  const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
  return format != FIF_UNKNOWN ? format : FreeImage_GetFIFFromFilename(path);
}

bool IsFrame(FIBITMAP* converted) {
  return converted != nullptr && FreeImage_GetWidth(converted) == kFrameWidth &&
         FreeImage_GetHeight(converted) == kFrameHeight &&
         FreeImage_GetPitch(converted) == kFrameRowBytes;
}

bool WriteFrame(FIBITMAP* converted, const char* out_path) {
  std::vector<BYTE> frame(kFrameBytes);
  for (int y = 0; y < kFrameHeight; ++y) {
    std::memcpy(&frame[static_cast<std::size_t>(y) * kFrameRowBytes],
                FreeImage_GetScanLine(converted, kFrameHeight - 1 - y), kFrameRowBytes);
  }
  const int out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const bool written = out >= 0 && write(out, frame.data(), kFrameBytes) == ssize_t{kFrameBytes};
  return out >= 0 && close(out) == 0 && written;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor IN OUT\n");
    return 2;
  }
  FreeImageCalls fi;
  const bool resolved = LoadFreeImageCalls(fi);  // the library is already mapped: lookups only
  FIBITMAP* loaded = resolved ? FreeImage_Load(DetectFormat(argv[1]), argv[1], 0) : nullptr;
  FIBITMAP* converted = loaded != nullptr ? ConvertToFrameFormat(fi, loaded) : nullptr;
  const bool done = IsFrame(converted) && WriteFrame(converted, argv[2]);
  FreeImage_Unload(converted);
  FreeImage_Unload(loaded);
  if (!done) {
    std::fprintf(stderr, "floor: no frame from %s\n", argv[1]);
  }
  return done ? 0 : 1;
}
