// Raw file displays ("raw:PATH"): each draw saves the frame's bytes exactly
// as they were handed over, replacing the previous file in one step.
#include "display_kind.h"
#include "file_display.h"
#include "file_replace.h"
#include "frame_layout.h"

namespace {

bool RawOpen(DisplayState& /*display*/, std::string& /*reason*/) { return true; }

// The signature is DisplayKind::draw's.
// cppcheck-suppress constParameterCallback
bool RawDraw(DisplayState& display, const std::uint8_t* frame, std::string& reason) {
  return ReplaceFileContents(display.entry.target, frame, kFrameBytes, reason);
}

void RawClose(DisplayState& /*display*/) {}

}  // namespace

const DisplayKind kRawDisplayKind = {"raw", false, RawOpen, SetFileFrameStart, RawDraw, RawClose};
