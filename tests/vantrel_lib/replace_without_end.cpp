// Replaces the file its argument names, again and again until it is
// killed, with two frames of random bytes in turn: the draw a test kills at
// random moments.
#include <cstdio>
#include <string>
#include <vector>

#include "file_replace.h"
#include "frame_layout.h"
#include "test_frames.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const std::vector<std::uint8_t> frames[] = {RandomFrame(1), RandomFrame(2)};
  for (unsigned turn = 0;; turn ^= 1U) {
    std::string reason;
    if (!ReplaceFileContents(argv[1], frames[turn].data(), kFrameBytes, reason)) {
      std::fprintf(stderr, "%s\n", reason.c_str());
      return 1;
    }
  }
}
