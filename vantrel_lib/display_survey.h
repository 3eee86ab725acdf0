// The library's view of the displays it can see, for the default scan and
// for the diagnostics command: every framebuffer device and every DRM card
// and connector, whether the scan offers it and as which display, and what
// each entry of a display setting resolves to. Read-only: nothing here
// opens a device for writing or changes its state. Windows has no device
// survey: the scan there offers nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "display_kind.h"
#include "display_list.h"

struct SurveyLine {
  const DisplayKind* kind = nullptr;  // the kind that would drive it
  std::string device;                 // "/dev/fb0", "/dev/dri/card0"
  std::string connector;              // DRM only: the kernel's connector name
  std::string mode;                   // "480x272"; empty when unknown
  std::string format;                 // "RGB565", ...; empty when unknown
  int display = -1;                   // the scan's display number; -1: not offered
  std::string why_not;                // one phrase when not offered
};

// Every device, framebuffers first, in device order; each DRM card has a
// line per connector (or one line when it cannot be read).
std::vector<SurveyLine> SurveyDevices();

// The displays offered when VANTREL_DISPLAYS is unset: the offered lines
// of the survey, in order.
std::vector<DisplayEntry> ScanDefaultDisplays();

// What one entry of a display setting resolves to, without opening it for
// drawing: `usable` false when opening it would fail, `detail` says what it
// is (or why it would fail) in one line.
struct EntryResolution {
  std::string entry;  // KIND:TARGET as read, with its connector and rotation when given
  bool usable = false;
  std::string detail;
};

std::vector<EntryResolution> ResolveEntries(const std::vector<DisplayEntry>& entries);

// The system's part (display_survey_linux.cpp, display_survey_windows.cpp):
// the device lines, not yet numbered, and what an fb: or drm: entry
// resolves to.
std::vector<SurveyLine> SurveyDeviceLines();
std::string ResolveDeviceEntry(const DisplayEntry& entry, bool& usable);
