// The device survey on Linux: framebuffer devices and DRM cards.
#include <algorithm>
#include <utility>

#include "display_survey.h"
#include "drm_display.h"
#include "fb_display.h"

namespace {

// An absent number leaves no line, while a device that is present but refused keeps its line with
// the reason.
void SurveyFramebuffers(std::vector<SurveyLine>& lines) {
  for (int number = 0; number < kFramebufferCount; ++number) {
    SurveyLine line;
    line.kind = &kFramebufferDisplayKind;
    line.device = FramebufferPath(number);
    FbReport report;
    // The scan asks with the Exactly rule and no rotation, ResolveFramebuffer with AtLeast and the
    // entry's rotation, so the two can judge one device differently.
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
  // A reason that holds for the whole card outranks the connector's own.
  if (!card.why_not.empty()) {
    return card.why_not;
  }
  if (!connector.why_not.empty()) {
    return connector.why_not;
  }
  // Comparing with the single chosen name keeps a card to one display, even when several of its
  // connectors fit.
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
  // Must come before the connector test: DrmSurveyCard returns without opening such a card, so its
  // empty list would read as "no connectors".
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
    // The same line is reused and copied on each push; all four fields that vary are set again
    // each round, so nothing carries over.
    line.connector = connector.name;
    line.mode = connector.mode;
    line.format = connector.format;
    line.why_not = ConnectorWhyNot(card, connector);
    lines.push_back(line);
  }
}

std::string ResolveDrm(const DisplayEntry& entry, bool& usable) {
  const DrmCardReport card = DrmSurveyCard(entry.target, entry.connector, entry.rotation);
  // Reported usable without a check of connector, mode or rotation, as the card was not opened.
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
  // The result text dereferences chosen, so the name must also be found in the list.
  usable = !card.chosen.empty() && chosen != card.connectors.end();
  if (usable) {
    return "connector " + chosen->name + ", " + chosen->mode + ", " + chosen->format;
  }
  if (!card.why_not.empty()) {
    return card.why_not;
  }
  // With why_not empty a connector was picked but its own report refused it, for example for want
  // of a CRTC. A named connector gives that reason; with no name the search finds nothing and the
  // general text follows.
  const auto wanted = named(entry.connector);
  if (wanted != card.connectors.end()) {
    return "connector " + wanted->name + ": " + wanted->why_not;
  }
  return "no connector it can drive";
}

std::string ResolveFramebuffer(const DisplayEntry& entry, bool& usable) {
  FbReport report;
  // Set first, so that both early returns leave it false.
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

}  // namespace

std::vector<SurveyLine> SurveyDeviceLines() {
  std::vector<SurveyLine> lines;
  SurveyFramebuffers(lines);
  // The order of the lines decides the display numbers, since SurveyDevices counts from the first
  // line to the last.
  for (const std::string& path : DrmCardPaths()) {
    SurveyCard(path, lines);
  }
  return lines;
}

std::string ResolveDeviceEntry(const DisplayEntry& entry, bool& usable) {
  // Whatever is not drm: is treated as a framebuffer; Resolve passes on just these two kinds.
  return entry.kind == &kDrmDisplayKind ? ResolveDrm(entry, usable)
                                        : ResolveFramebuffer(entry, usable);
}
