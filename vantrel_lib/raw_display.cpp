// Raw file displays ("raw:PATH"): each draw saves the frame's bytes exactly
// as they were handed over, replacing the previous file in one step.
#include "frame/frame_format.h"
#include "vantrel_lib/display_kind.h"
#include "vantrel_lib/file_display.h"
#include "vantrel_lib/file_replace.h"

namespace {

bool RawOpen(DisplayState& /*display*/, std::string& /*reason*/) { return true; }

// The signature is DisplayKind::draw's.
// cppcheck-suppress constParameterCallback
bool RawDraw(DisplayState& display, const std::uint8_t* frame, std::string& reason) {
  return ReplaceFileContents(display.spec.target, frame, kFrameBytes, reason);
}

void RawClose(DisplayState& /*display*/) {}

}  // namespace

const DisplayKind kRawDisplayKind = {"raw", RawOpen, SetFileFrameStart, RawDraw, RawClose};
