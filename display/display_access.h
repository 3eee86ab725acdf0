// The tool's side of the display: finds display 0 through the device
// library, opens it, hands it one full-screen frame and closes it. Finding
// and opening are two steps, so that the picture's decoder can be started
// between them: it never sees the opened display. Prints nothing.
#pragma once

#include <cstdint>

#include "vantrel_lib.h"

enum class OpenOutcome {
  NoDisplay,   // the library counts no display (FindFirstDisplay found none)
  OpenFailed,  // display 0 did not open; the run still draws and closes
  Opened,
};

// Counts the displays and has display 0's record filled in; false, with
// nothing else called, when the library counts none.
bool FindFirstDisplay(DisplayConfiguration& config);
// Opens the display FindFirstDisplay filled the record in for: Opened when
// the library answers that it opened, OpenFailed for any other answer.
OpenOutcome OpenFirstDisplay(DisplayConfiguration& config);
// Sets address and frame start address to 0, then draws the frame.
void ShowFrame(DisplayConfiguration& config, const std::uint8_t* frame);
void CloseDisplay(DisplayConfiguration& config);
