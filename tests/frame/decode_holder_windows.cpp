// Starts the probe decoder on the picture named first and holds it: prints
// the decoder's process number, then waits to be killed, as a tool killed
// while its decoder works.
#include <windows.h>

#include <cstdio>

#include "confined_decode_windows.h"
#include "test_programs_windows.h"

int main(int argc, char* argv[]) {
  PreparedFrame prepared;
  if (argc != 2 ||
      StartPrepareFrameWith(ProgramBesideThisOne(kProbeDecoderName), argv[1], prepared) !=
          DecodeStart::Started) {
    return 1;
  }
  std::printf("%ld\n", DecoderProcessId(prepared));
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
