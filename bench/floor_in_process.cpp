// floor_in_process IN OUT: the tool's own decode (DecodeFrame: detection,
// the header's size check, the load, the 5-6-5 conversion and the rows put
// top first) in this one process, and one write of the frame. No display
// library, no decoding process. The yardstick where floor.cpp's cannot be
// built the way the tool is: on Windows FreeImage is a DLL that the
// decoder loads from its own folder, and so does this floor, from beside it.
#include <cstdio>
#include <vector>

#include "frame_decode.h"

namespace {

bool WriteFrame(const std::vector<std::uint8_t>& frame, const char* out_path) {
  std::FILE* out = std::fopen(out_path, "wb");
  if (out == nullptr) {
    return false;
  }
  const bool written = std::fwrite(frame.data(), 1, kFrameBytes, out) == kFrameBytes;
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor_in_process IN OUT\n");
    return 2;
  }
  FreeImageCalls fi;
  std::vector<std::uint8_t> frame(kFrameBufferBytes);
  std::FILE* in = LoadFreeImageCalls(fi) ? std::fopen(argv[1], "rb") : nullptr;
  const bool decoded =
      in != nullptr && DecodeFrame(fi, in, argv[1], frame.data()) == FrameOutcome::FrameReady;
  if (in != nullptr) {
    std::fclose(in);
  }
  const bool done = decoded && WriteFrame(frame, argv[2]);
  if (!done) {
    std::fprintf(stderr, "floor_in_process: no frame from %s\n", argv[1]);
  }
  return done ? 0 : 1;
}
