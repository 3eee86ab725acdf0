// A program linked against the import library alone, as the tool is: it
// runs the tool's sequence of the seven calls on display 0 and prints each
// answer, so that a test sees which VANTREL_lib.dll beside it was called.
// It first calls one function many times over: a library built with
// another calling convention than this program leaves the stack off by the
// call's 8 bytes of arguments each time, and a million calls take it past
// the stack's 2 MiB, which crashes or derails the program.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "frame_layout.h"
#include "vantrel_lib.h"

namespace {
constexpr int kRepeats = 1000 * 1000;
}  // namespace

int main() {
  DisplayConfiguration unfilled = {};
  for (int i = 0; i < kRepeats; ++i) {
    VANTREL_SetAddress(unfilled.storage, i);
  }
  const std::int32_t count = VANTREL_GetNumberOfDisplays();
  DisplayConfiguration record = {};
  const std::vector<std::uint8_t> frame(kFrameBufferBytes);
  const std::int32_t configured = VANTREL_GetDisplayConfiguration(0, record.storage);
  const std::int32_t opened = VANTREL_Open(record.storage, 0);
  const std::int32_t address = VANTREL_SetAddress(record.storage, 0);
  const std::int32_t start = VANTREL_SetFrameStartAddress(record.storage, 0);
  const std::int32_t drawn = VANTREL_DrawFullScreen(record.storage, frame.data());
  const std::int32_t closed = VANTREL_Close(record.storage);
  std::printf("count=%d configure=%d open=%d address=%d start=%d draw=%d close=%d\n",
              static_cast<int>(count), static_cast<int>(configured), static_cast<int>(opened),
              static_cast<int>(address), static_cast<int>(start), static_cast<int>(drawn),
              static_cast<int>(closed));
  return 0;
}
