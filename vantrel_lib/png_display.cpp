// PNG file displays ("png:PATH"): each draw saves the frame as a 480 x 272
// 8-bit RGB PNG at PATH (272 x 480 for a display mounted a quarter turned),
// replacing the previous picture in one step.
#include <memory>
#include <vector>

#include "display_kind.h"
#include "file_display.h"
#include "file_replace.h"
#include "frame_layout.h"
#include "png_encode.h"

namespace {

// Room for a frame that does not compress at all (one filter byte per
// row), so that encoding does not grow the buffer draw after draw; turned a
// quarter, the picture's 480 rows of 272 pixels take the most.
constexpr std::size_t kEncodedReserve = (kFrameHeight * 3 + 1) * kFrameWidth + 4096;

struct PngDisplay {
  std::vector<std::uint8_t> encoded;
};

bool PngOpen(DisplayState& display, std::string& /*reason*/) {
  // Owned here until the reserve is done: running out of memory there must
  // not leak it.
  auto png = std::make_unique<PngDisplay>();
  png->encoded.reserve(kEncodedReserve);
  display.context = png.release();
  return true;
}

bool PngDraw(DisplayState& display, const std::uint8_t* frame, std::string& reason) {
  std::vector<std::uint8_t>& encoded = static_cast<PngDisplay*>(display.context)->encoded;
  return EncodeFramePng(frame, display.entry.rotation, kPngDrawSettings, encoded, reason) &&
         ReplaceFileContents(display.entry.target, encoded.data(), encoded.size(), reason);
}

void PngClose(DisplayState& display) {
  delete static_cast<PngDisplay*>(display.context);
  display.context = nullptr;
}

}  // namespace

const DisplayKind kPngDisplayKind = {"png", true, PngOpen, SetFileFrameStart, PngDraw, PngClose};
