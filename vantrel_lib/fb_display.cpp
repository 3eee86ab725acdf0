// Framebuffer displays (/dev/fbN). Not yet able to drive a device.
#include "vantrel_lib/display_kind.h"

namespace {
bool FbOpen(DisplayState&, std::string& reason) {
  reason = "framebuffer displays are not supported yet";
  return false;
}
bool FbSetFrameStart(DisplayState&, std::int32_t address, std::string&) { return address == 0; }
bool FbDraw(DisplayState&, const std::uint8_t*, std::string& reason) {
  reason = "not open";
  return false;
}
void FbClose(DisplayState&) {}
}  // namespace

const DisplayKind kFramebufferDisplayKind = {"fb", FbOpen, FbSetFrameStart, FbDraw, FbClose};

std::vector<DisplaySpec> ScanFramebufferDisplays() { return {}; }
