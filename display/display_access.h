// The tool's side of the display: opens display 0 through the device
// library, hands it one full-screen frame and closes it. Prints nothing.
#pragma once

#include <cstdint>

#include "display/vantrel_lib.h"

// Storage the device library fills with its record for display 0. The tool
// never looks inside.
struct DisplayConfiguration {
  alignas(4) unsigned char storage[kDisplayConfigurationBytes];
};

enum class OpenOutcome { NoDisplay, OpenFailed, Opened };

// Counts the displays, has display 0's record filled in and opens it.
OpenOutcome OpenFirstDisplay(DisplayConfiguration& config);
// Sets address and frame start address to 0, then draws the frame.
void ShowFrame(DisplayConfiguration& config, const std::uint8_t* frame);
void CloseDisplay(DisplayConfiguration& config);
