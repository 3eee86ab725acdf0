// Drives display 0 through the library's seven functions the way a client
// with two buffers would, for the guest tests: sets each frame start
// address given, draws the frame file once, closes. Prints every answer.
// With DRIVE_HOLD=PREFIX set it keeps the display open after the draw:
// it makes PREFIX.drawn, then waits for PREFIX.release before closing.
// Usage: fb_drive FRAME_FILE [FRAME_START_ADDRESS...]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame_layout.h"
#include "vantrel_lib.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fb_drive FRAME_FILE [FRAME_START_ADDRESS...]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<char> frame(std::istreambuf_iterator<char>(in), {});
  if (frame.size() < kFrameBytes) {
    std::fprintf(stderr, "%s: not a frame\n", argv[1]);
    return 2;
  }
  frame.resize(kFrameBufferBytes);
  DisplayConfiguration record = {};
  void* const config = record.storage;
  std::printf("count %d\n", VANTREL_GetNumberOfDisplays());
  std::printf("configuration %d\n", VANTREL_GetDisplayConfiguration(0, config));
  std::printf("open %d\n", VANTREL_Open(config, 0));
  for (int i = 2; i < argc; ++i) {
    const auto address = static_cast<std::int32_t>(std::strtol(argv[i], nullptr, 10));
    std::printf("frame-start %d %d\n", address, VANTREL_SetFrameStartAddress(config, address));
  }
  std::printf("draw %d\n", VANTREL_DrawFullScreen(config, frame.data()));
  if (const char* const hold = std::getenv("DRIVE_HOLD")) {
    std::fflush(stdout);
    std::ofstream(std::string(hold) + ".drawn").put('\n');
    const std::string release = std::string(hold) + ".release";
    while (access(release.c_str(), F_OK) != 0) usleep(100000);
  }
  std::printf("close %d\n", VANTREL_Close(config));
  return 0;
}
