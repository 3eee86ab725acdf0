/*
 * Numbers the device lines that the system's part delivers, turns the numbered ones into default
 * entries, and describes what configured entries resolve to. An empty why_not earns a line its
 * number, and ScanDefaultDisplays goes by that number alone.
 */
#include "display_survey.h"

#include <utility>

#include "library_answer.h"

namespace {

std::string Resolve(const DisplayEntry& entry, bool& usable) {
  // Checked first, so an entry set to answer otherwise is reported unusable without a look at its
  // device.
  if (entry.open_answer != AnswerCode(LibraryAnswer::Opened)) {
    usable = false;
    return "its open answers " + std::to_string(entry.open_answer) + " (open= option)";
  }
  if (entry.kind == &kDrmDisplayKind || entry.kind == &kFramebufferDisplayKind) {
    return ResolveDeviceEntry(entry, usable);
  }
  usable = true;
  return std::string(entry.kind->name) + " file, each frame replaces it";
}

}  // namespace

std::vector<SurveyLine> SurveyDevices() {
  std::vector<SurveyLine> lines = SurveyDeviceLines();
  int next = 0;
  for (SurveyLine& line : lines) {
    if (line.why_not.empty()) {
      // Numbers run without gaps: lines offered, refused, offered get 0, -1, 1.
      line.display = next++;
    }
  }
  return lines;
}

std::vector<DisplayEntry> ScanDefaultDisplays() {
  std::vector<DisplayEntry> displays;
  for (const SurveyLine& line : SurveyDevices()) {
    if (line.display < 0) {
      continue;
    }
    // The line's connector is not carried over; an entry without one is opened by the same unnamed
    // choice the survey made.
    DisplayEntry entry;
    entry.kind = line.kind;
    entry.target = line.device;
    displays.push_back(std::move(entry));
  }
  return displays;
}

std::vector<EntryResolution> ResolveEntries(const std::vector<DisplayEntry>& entries) {
  std::vector<EntryResolution> resolutions;
  for (const DisplayEntry& entry : entries) {
    EntryResolution resolution;
    resolution.entry = std::string(entry.kind->name) + ":" + entry.target;
    if (!entry.connector.empty()) {
      resolution.entry += ",connector=" + entry.connector;
    }
    if (entry.rotation != Rotation::Deg0) {
      resolution.entry += std::string(",rotate=") + RotationText(entry.rotation);
    }
    resolution.detail = Resolve(entry, resolution.usable);
    resolutions.push_back(std::move(resolution));
  }
  return resolutions;
}
