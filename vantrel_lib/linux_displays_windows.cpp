// The fb: and drm: kinds on Windows: read from the setting as on Linux, so
// that the list means the same on both systems, but they are Linux's
// devices, and their open says so in the one line a failed open gives.
#include <string>

#include "display_kind.h"

namespace {

bool RefuseOpen(DisplayState& display, std::string& reason) {
  reason = LinuxDisplayReason(*display.entry.kind);
  return false;
}

// Never called: a display that does not open is never drawn on.
bool NoFrameStart(DisplayState& display, std::int32_t /*address*/, std::string& reason) {
  reason = LinuxDisplayReason(*display.entry.kind);
  return false;
}

bool NoDraw(DisplayState& display, const std::uint8_t* /*frame*/, std::string& reason) {
  reason = LinuxDisplayReason(*display.entry.kind);
  return false;
}

void NothingToClose(DisplayState& /*display*/) {}

}  // namespace

std::string LinuxDisplayReason(const DisplayKind& kind) {
  return std::string(kind.name) + ": displays are Linux displays, none on Windows";
}

const DisplayKind kFramebufferDisplayKind = {"fb",         true,   RefuseOpen,
                                             NoFrameStart, NoDraw, NothingToClose};
const DisplayKind kDrmDisplayKind = {"drm", true, RefuseOpen, NoFrameStart, NoDraw, NothingToClose};
