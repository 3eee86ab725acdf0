/*
 * Settles an output in steps: a connector and mode by size, a CRTC for that connector, then the
 * pixel formats to try, with kernel error numbers judged along the way. Nothing is kept between
 * calls. Connector and mode come back as indexes into the vectors passed in, so the caller's own
 * lists must have the same order. Size checks all go through FindMode with the turned frame size,
 * which keeps the choice, the reasons and the rotation hints in agreement.
 */
#include "drm_choice.h"

#include <drm_fourcc.h>

#include <algorithm>
#include <cerrno>

namespace {

// Both as the kernel defines them, in the processor's byte order: the same
// channel layouts the framebuffer kind reads from a framebuffer's records,
// so fb_pixels converts (and widens) for both kinds.
struct CandidateFormat {
  std::uint32_t fourcc;
  // A reference, so the layout it names must outlive the table.
  const FbPixelFormat& pixels;
};
// The row order carries through to the candidates, and MakeBestBuffer stops at the first format
// that works, so moving a row changes which one wins.
const CandidateFormat kFormats[] = {
    {DRM_FORMAT_RGB565, kFbRgb565},
    {DRM_FORMAT_XRGB8888, kFbXrgb8888},
};

// These are the turns that swap width and height.
bool IsQuarterTurn(Rotation rotation) {
  return rotation == Rotation::Deg90 || rotation == Rotation::Deg270;
}

// The size must match exactly: a larger mode such as 800x480 does not take a 480x272 frame.
bool HasSize(const DrmModeInfo& mode, TurnedSize size) {
  return mode.width == size.width && mode.height == size.height;
}

// The preferred mode of that size, else the first; false for none.
bool FindMode(const DrmConnectorInfo& connector, TurnedSize size, std::size_t& index) {
  const auto& modes = connector.modes;
  auto found = std::find_if(modes.begin(), modes.end(), [size](const DrmModeInfo& m) {
    return HasSize(m, size) && m.preferred;
  });
  if (found == modes.end()) {
    found = std::find_if(modes.begin(), modes.end(),
                         [size](const DrmModeInfo& m) { return HasSize(m, size); });
  }
  // Written even when nothing matched; it is then modes.size() and must not be used as an index.
  index = static_cast<std::size_t>(found - modes.begin());
  return found != modes.end();
}

// A panel mounted the other way lists the frame's size with width and
// height swapped: the rotations that would fit it.
std::string OtherWayHint(const DrmConnectorInfo& connector, Rotation rotation) {
  const bool quarter = IsQuarterTurn(rotation);
  std::size_t index = 0;
  // Tries the size of the opposite orientation. With rotate=0 and a panel listing only 272x480,
  // the 90 degree size matches and the hint names 90 and 270; a quarter turn on a 480x272 panel
  // gets 0 and 180.
  if (!FindMode(connector, TurnedFrameSize(quarter ? Rotation::Deg0 : Rotation::Deg90), index)) {
    return "";
  }
  return quarter ? "; rotate=0 or rotate=180 fits it"
                 : "; rotate=90 or rotate=270 turns the frame to fit";
}

DrmChoiceOutcome ChooseNamed(const std::vector<DrmConnectorInfo>& connectors,
                             std::string_view wanted, Rotation rotation, DrmOutputChoice& choice,
                             std::string& reason) {
  const auto found = std::find_if(connectors.begin(), connectors.end(),
                                  [&](const DrmConnectorInfo& c) { return c.name == wanted; });
  const std::string named = "connector " + std::string(wanted);
  if (found == connectors.end()) {
    reason = "no " + named + " (the card has";
    // Lists the names of unconnected connectors too, so a misspelt name can be corrected from the
    // message.
    for (const DrmConnectorInfo& c : connectors) {
      reason += " " + c.name;
    }
    reason += ")";
    return DrmChoiceOutcome::NoSuchConnector;
  }
  if (!found->connected) {
    reason = named + " is not connected";
    return DrmChoiceOutcome::NotConnected;
  }
  // Set before the mode is known to fit, so choice means something only when the outcome is
  // Chosen.
  choice.connector = static_cast<std::size_t>(found - connectors.begin());
  if (FindMode(*found, TurnedFrameSize(rotation), choice.mode)) {
    return DrmChoiceOutcome::Chosen;
  }
  reason = named + " does not list " + SizeText(TurnedFrameSize(rotation)) +
           OtherWayHint(*found, rotation);
  return DrmChoiceOutcome::NoFrameMode;
}

}  // namespace

DrmChoiceOutcome DrmChooseOutput(const std::vector<DrmConnectorInfo>& connectors,
                                 std::string_view wanted, Rotation rotation,
                                 DrmOutputChoice& choice, std::string& reason) {
  if (!wanted.empty()) {
    return ChooseNamed(connectors, wanted, rotation, choice, reason);
  }
  bool any_connected = false;
  std::string hint;
  for (std::size_t i = 0; i < connectors.size(); ++i) {
    if (!connectors[i].connected) {
      continue;
    }
    // A connected connector without the size does not end the search; a later one may still fit.
    if (FindMode(connectors[i], TurnedFrameSize(rotation), choice.mode)) {
      choice.connector = i;
      return DrmChoiceOutcome::Chosen;
    }
    any_connected = true;
    // Keeps the first hint that is not empty, so a connector that fits neither way does not hide
    // the advice for a later one.
    hint = hint.empty() ? OtherWayHint(connectors[i], rotation) : hint;
  }
  // Tells a card with nothing plugged in from one whose connected panels all lack the size.
  if (!any_connected) {
    reason = "no connector connected";
    return DrmChoiceOutcome::NoneConnected;
  }
  reason = "not " + SizeText(TurnedFrameSize(rotation)) + hint;
  return DrmChoiceOutcome::NoFrameMode;
}

// Does not look at connected; SurveyConnector has already reported an unconnected connector when
// it calls this.
std::string DrmModeProblem(const DrmConnectorInfo& connector, Rotation rotation) {
  std::size_t index = 0;
  if (FindMode(connector, TurnedFrameSize(rotation), index)) {
    return "";
  }
  return "not " + SizeText(TurnedFrameSize(rotation)) + OtherWayHint(connector, rotation);
}

std::uint32_t DrmChooseCrtc(std::uint32_t current_encoder,
                            const std::vector<DrmEncoderInfo>& encoders,
                            const std::vector<std::uint32_t>& crtcs) {
  const auto current = std::find_if(encoders.begin(), encoders.end(), [&](const DrmEncoderInfo& e) {
    // An encoder that drives nothing has crtc_id 0, which is no CRTC, so the search below takes
    // over.
    return e.id == current_encoder && e.crtc_id != 0;
  });
  if (current != encoders.end()) {
    return current->crtc_id;
  }
  // possible_crtcs has a bit for each of the first 32 CRTCs.
  for (std::size_t i = 0; i < crtcs.size() && i < 32; ++i) {
    // The bit stands for a position in crtcs, not an id. With crtcs {41, 52} and a mask of 2, bit
    // 0 is clear and bit 1 set, so 52 is returned.
    const bool possible =
        std::any_of(encoders.begin(), encoders.end(),
                    [i](const DrmEncoderInfo& e) { return (e.possible_crtcs >> i & 1u) != 0; });
    if (possible) {
      return crtcs[i];
    }
  }
  return 0;
}

std::vector<DrmFormat> DrmFormatCandidates(const std::vector<std::uint32_t>& plane_formats) {
  std::vector<DrmFormat> candidates;
  for (const CandidateFormat& format : kFormats) {
    const bool listed =
        std::find(plane_formats.begin(), plane_formats.end(), format.fourcc) != plane_formats.end();
    // An empty result therefore means that the plane did list formats and none of the table's was
    // among them, which ChooseOutput reports as not drivable.
    if (plane_formats.empty() || listed) {
      candidates.push_back({format.fourcc, format.pixels.bits_per_pixel, format.pixels,
                            FbFormatName(format.pixels)});
    }
  }
  return candidates;
}

// EINVAL is how CREATE_DUMB answers an unsupported depth and ADDFB2 an
// unsupported format.
bool DrmFormatRefused(int error) { return error == EINVAL; }

// Drivers without a dirty callback answer ENOSYS; some answer EINVAL to
// a framebuffer that needs no flush.
bool DrmFlushNotNeeded(int error) { return error == ENOSYS || error == EINVAL; }

DrmExitOutcome DrmExitPolicy(bool card_has_emulation, int closefb_error) {
  // Emulation decides before the probe is looked at, because its console returns even where the
  // kernel has CLOSEFB.
  if (card_has_emulation) {
    return DrmExitOutcome::ConsoleReturns;
  }
  // Errors other than ENOENT all count as lacking the call, so an unexpected answer leads to the
  // warning and not to a promise that the picture stays.
  const bool has_closefb = closefb_error == 0 || closefb_error == ENOENT;
  return has_closefb ? DrmExitOutcome::PictureStays : DrmExitOutcome::NoCloseFb;
}

std::string DrmExitWarning(DrmExitOutcome outcome) {
  const std::string lasts = "the picture lasts only while the display is held: ";
  // PictureStays leaves the switch for the empty text, which DrmOpen stores as the display's
  // notice.
  switch (outcome) {
    case DrmExitOutcome::NoCloseFb:
      return lasts +
             "the kernel cannot hand it over at exit (DRM_IOCTL_MODE_CLOSEFB needs Linux 6.8)";
    case DrmExitOutcome::ConsoleReturns:
      return lasts + "the card's framebuffer emulation puts its console back at exit";
    case DrmExitOutcome::PictureStays:
      break;
  }
  return "";
}
