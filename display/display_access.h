// The tool's side of the display: finds display 0 through the device
// library, opens it, hands it one full-screen frame and closes it. Prints
// nothing.
#pragma once

#include <cstdint>

#include "vantrel_lib.h"

// Counts the displays and has display 0's record filled in; false, with
// nothing else called, when the library counts none.
bool FindFirstDisplay(DisplayConfiguration& config);
// Opens the display FindFirstDisplay filled the record in for; false when
// the library does not answer that it opened.
bool OpenFoundDisplay(DisplayConfiguration& config);
// Sets address and frame start address to 0, then draws the frame.
void ShowFrame(DisplayConfiguration& config, const std::uint8_t* frame);
void CloseDisplay(DisplayConfiguration& config);
