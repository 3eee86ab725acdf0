// Windows has none of the devices the survey looks for: the default scan
// offers nothing there, and an fb: or drm: entry would not open.
#include "display_survey.h"

std::vector<SurveyLine> SurveyDeviceLines() { return {}; }

std::string ResolveDeviceEntry(const DisplayEntry& entry, bool& usable) {
  usable = false;
  return LinuxDisplayReason(*entry.kind);
}
