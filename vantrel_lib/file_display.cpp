/*
 * Checks a requested frame start without using the display; `reason` is set only on refusal.
 */
#include "file_display.h"

bool SetFileFrameStart(DisplayState& /*display*/, std::int32_t address, std::string& reason) {
  if (address != 0) {
    reason =
        "frame start address " + std::to_string(address) + " is not 0 (a file holds one frame)";
    return false;
  }
  return true;
}
