#include "display_survey.h"

#include <algorithm>
#include <utility>

#include "drm_display.h"
#include "fb_display.h"
#include "library_answer.h"

namespace {

void SurveyFramebuffers(std::vector<SurveyLine>& lines) {
  for (int number = 0; number < kFramebufferCount; ++number) {
    SurveyLine line;
    line.kind = &kFramebufferDisplayKind;
    line.device = FramebufferPath(number);
    FbReport report;
    if (FbSurveyDevice(line.device, FbSizeRule::Exactly, Rotation::Deg0, report) ==
        FbLook::Absent) {
      continue;
    }
    line.mode = report.mode;
    line.format = report.format;
    line.why_not = report.why_not;
    lines.push_back(std::move(line));
  }
}

// Why a connector of a card the scan reads is not offered; empty when it is.
std::string ConnectorWhyNot(const DrmCardReport& card, const DrmConnectorReport& connector) {
  if (!card.why_not.empty()) {
    return card.why_not;
  }
  if (!connector.why_not.empty()) {
    return connector.why_not;
  }
  if (connector.name != card.chosen) {
    return "the card is offered on " + card.chosen;
  }
  return "";
}

void SurveyCard(const std::string& path, std::vector<SurveyLine>& lines) {
  const DrmCardReport card = DrmSurveyCard(path, "", Rotation::Deg0);
  SurveyLine line;
  line.kind = &kDrmDisplayKind;
  line.device = path;
  if (!card.emulation_node.empty()) {
    line.why_not = "left to its framebuffer device " + card.emulation_node;
    lines.push_back(line);
    return;
  }
  if (card.connectors.empty()) {
    line.why_not = card.why_not.empty() ? "no connectors" : card.why_not;
    lines.push_back(line);
    return;
  }
  for (const DrmConnectorReport& connector : card.connectors) {
    line.connector = connector.name;
    line.mode = connector.mode;
    line.format = connector.format;
    line.why_not = ConnectorWhyNot(card, connector);
    lines.push_back(line);
  }
}

std::string ResolveDrm(const DisplayEntry& entry, bool& usable) {
  const DrmCardReport card = DrmSurveyCard(entry.target, entry.connector, entry.rotation);
  if (!card.emulation_node.empty()) {
    usable = true;
    return "a card with framebuffer emulation (" + card.emulation_node +
           "), not read here; at exit its console comes back";
  }
  const auto named = [&card](const std::string& name) {
    return std::find_if(card.connectors.begin(), card.connectors.end(),
                        [&name](const DrmConnectorReport& c) { return c.name == name; });
  };
  const auto chosen = named(card.chosen);
  usable = !card.chosen.empty() && chosen != card.connectors.end();
  if (usable) {
    return "connector " + chosen->name + ", " + chosen->mode + ", " + chosen->format;
  }
  if (!card.why_not.empty()) {
    return card.why_not;
  }
  const auto wanted = named(entry.connector);
  if (wanted != card.connectors.end()) {
    return "connector " + wanted->name + ": " + wanted->why_not;
  }
  return "no connector it can drive";
}

std::string ResolveFramebuffer(const DisplayEntry& entry, bool& usable) {
  FbReport report;
  usable = false;
  if (FbSurveyDevice(entry.target, FbSizeRule::AtLeast, entry.rotation, report) == FbLook::Absent) {
    return "no such device";
  }
  if (!report.why_not.empty()) {
    return report.why_not;
  }
  usable = true;
  return "framebuffer, " + report.mode + ", " + report.format;
}

std::string Resolve(const DisplayEntry& entry, bool& usable) {
  if (entry.open_answer != AnswerCode(LibraryAnswer::Opened)) {
    usable = false;
    return "its open answers " + std::to_string(entry.open_answer) + " (open= option)";
  }
  if (entry.kind == &kDrmDisplayKind) {
    return ResolveDrm(entry, usable);
  }
  if (entry.kind == &kFramebufferDisplayKind) {
    return ResolveFramebuffer(entry, usable);
  }
  usable = true;
  return std::string(entry.kind->name) + " file, each frame replaces it";
}

}  // namespace

std::vector<SurveyLine> SurveyDevices() {
  std::vector<SurveyLine> lines;
  SurveyFramebuffers(lines);
  for (const std::string& path : DrmCardPaths()) {
    SurveyCard(path, lines);
  }
  int next = 0;
  for (SurveyLine& line : lines) {
    if (line.why_not.empty()) {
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
