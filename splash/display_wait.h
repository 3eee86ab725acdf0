// Waits until the displays that have appeared are ready for a run of the
// tool: udev has initialised each framebuffer and DRM card (so its device
// node has its final owner and mode), and a DRM card's framebuffer
// emulation, which its driver registers just after the card, has had a
// moment to appear, so that the one run sees both and draws on the
// framebuffer, as the default scan prefers.
#pragma once

#include <chrono>

enum class WaitOutcome { Ready, NoDisplay };

// Returns Ready as soon as at least one display is there and all are ready,
// or at `bound` when some display is there but not all are ready (a run can
// still try them); NoDisplay when none appeared within `bound`.
WaitOutcome WaitForDisplays(std::chrono::milliseconds bound);
