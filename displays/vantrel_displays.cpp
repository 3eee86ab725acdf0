// vantrel_displays: lists every framebuffer device and DRM card and
// connector the device library can see, with mode and pixel format, whether
// its default scan offers each as display 0, 1, ... and if not why not; then
// what each entry of VANTREL_DISPLAYS resolves to. Opens devices read-only
// and changes nothing. Exit 0 when at least one display would be offered.
// On Windows there are no such devices: it lists what the setting gives.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "complaint_text.h"
#include "display_list.h"
#include "display_survey.h"
#include "initramfs_check.h"

namespace {

// "fb:/dev/fb0 640x480 BGR565: not offered: not 480x272"
std::string DeviceLine(const SurveyLine& line) {
  std::string text = std::string(line.kind->name) + ":" + line.device;
  for (const std::string* part : {&line.connector, &line.mode, &line.format}) {
    if (!part->empty()) {
      text += " " + *part;
    }
  }
  if (line.display >= 0) {
    return text + ": display " + std::to_string(line.display);
  }
  return text + ": not offered: " + line.why_not;
}

struct Report {
  std::vector<std::string> lines;
  int offered = 0;
};

void ReportSetting(const char* setting, int scanned, Report& report) {
  if (setting == nullptr) {
    report.lines.push_back(std::string(kDisplaysSetting) +
                           " is unset: the default scan's displays above are offered");
    report.offered = scanned;
    return;
  }
  std::vector<DisplayEntry> entries;
  std::string problem;
  if (ReadDisplayList(setting, entries, problem) == ListOutcome::Malformed) {
    report.lines.push_back(std::string(kDisplaysSetting) + " cannot be read: " + problem);
    return;
  }
  report.lines.push_back(std::string(kDisplaysSetting) + " offers " +
                         std::to_string(entries.size()) + " display(s) in place of the scan's");
  const std::vector<EntryResolution> resolved = ResolveEntries(entries);
  for (std::size_t i = 0; i < resolved.size(); ++i) {
    const EntryResolution& r = resolved[i];
    report.lines.push_back("display " + std::to_string(i) + " = " + r.entry + ": " +
                           (r.usable ? "" : "would not open: ") + r.detail);
  }
  report.offered = static_cast<int>(entries.size());
}

Report MakeReport(const char* setting) {
  Report report;
  int scanned = 0;
  for (const SurveyLine& line : SurveyDevices()) {
    report.lines.push_back(DeviceLine(line));
    if (line.display >= 0) {
      ++scanned;
    }
  }
  if (report.lines.empty()) {
    report.lines.push_back("no framebuffer device and no DRM card");
  }
  ReportSetting(setting, scanned, report);
  AppendInitramfsReport(report.lines);
  return report;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: %s\n(lists the displays the device library can see)\n", argv[0]);
    return 2;
  }
  const Report report = MakeReport(std::getenv(kDisplaysSetting));
  for (const std::string& line : report.lines) {
    // Lines quote the setting and the kernel's names: nothing in them may
    // reach the terminal raw.
    std::printf("%s\n", Printable(line).c_str());
  }
  return report.offered > 0 ? 0 : 1;
}
