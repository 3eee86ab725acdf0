// DRM/KMS displays (/dev/dri/cardN): what the default scan and the
// diagnostics command learn of one card and its connectors. The survey opens
// the card read-only and creates nothing; it holds the card's master only
// for as long as it reads, and only when nobody else does. A card with a
// framebuffer device of its own is not opened at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame_rotation.h"

struct DrmConnectorReport {
  std::string name;     // the kernel's name, e.g. "VGA-1"
  std::string mode;     // the frame-size mode if listed, else the preferred one; may be empty
  std::string format;   // the pixel format a buffer would have, e.g. "RGB565"
  std::string why_not;  // empty when the kind can drive it
};

struct DrmCardReport {
  std::string emulation_node;  // "/dev/fbN" when the card has a framebuffer device of its own;
                               // the rest is then left empty
  std::string why_not;         // for the whole card: cannot open, in use, no dumb buffers
  std::vector<DrmConnectorReport> connectors;
  std::string chosen;  // the connector the kind takes for `wanted`; empty: none it can drive
};

// The card device paths present, in card number order.
std::vector<std::string> DrmCardPaths();

// Reads the card; `wanted` as the connector= option (empty: the default
// choice), `rotation` as the rotate= option (the default scan's: Deg0).
DrmCardReport DrmSurveyCard(const std::string& path, std::string_view wanted, Rotation rotation);
