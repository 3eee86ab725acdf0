/*
 * Passes one caller-owned record through the device library: it is filled in first, then opened,
 * drawn to and closed, so FindFirstDisplay must have returned true before the other calls.
 */
#include "display_access.h"

#include "library_answer.h"
#include "vantrel_lib.h"

namespace {
constexpr std::int32_t kFirstDisplay = 0;
constexpr std::int32_t kOpenMode = 0;
constexpr std::int32_t kZeroAddress = 0;
}  // namespace

bool FindFirstDisplay(DisplayConfiguration& config) {
  if (VANTREL_GetNumberOfDisplays() < 1) {
    return false;
  }
  VANTREL_GetDisplayConfiguration(kFirstDisplay, config.storage);
  return true;
}

OpenOutcome OpenFirstDisplay(DisplayConfiguration& config) {
  // NoDisplay is never returned here; it stands for FindFirstDisplay having returned false.
  return VANTREL_Open(config.storage, kOpenMode) == AnswerCode(LibraryAnswer::Opened)
             ? OpenOutcome::Opened
             : OpenOutcome::OpenFailed;
}

void ShowFrame(DisplayConfiguration& config, const std::uint8_t* frame) {
  VANTREL_SetAddress(config.storage, kZeroAddress);
  VANTREL_SetFrameStartAddress(config.storage, kZeroAddress);
  VANTREL_DrawFullScreen(config.storage, frame);
}

void CloseDisplay(DisplayConfiguration& config) { VANTREL_Close(config.storage); }
