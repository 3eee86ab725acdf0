// vantrel_decoder: decodes one picture for vantrel_showimage, which starts
// it confined and reads its outcome from the exit code.
#include "decoder_process_windows.h"
#include "frame_decode.h"

int wmain(int argc, wchar_t* argv[]) {
  return static_cast<int>(RunDecoder(argc, argv, DecodeFrame));
}
