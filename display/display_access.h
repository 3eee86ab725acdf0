// The tool's side of the display: opens display 0 through the device
// library, hands it one full-screen frame and closes it. Prints nothing.
#pragma once

#include <cstdint>

#include "vantrel_lib.h"

enum class OpenOutcome { NoDisplay, OpenFailed, Opened };

// Counts the displays, has display 0's record filled in and opens it.
OpenOutcome OpenFirstDisplay(DisplayConfiguration& config);
// Sets address and frame start address to 0, then draws the frame.
void ShowFrame(DisplayConfiguration& config, const std::uint8_t* frame);
void CloseDisplay(DisplayConfiguration& config);
