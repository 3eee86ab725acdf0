// The DRM display kind's decisions that need no device: which connector,
// mode and CRTC it takes, which pixel formats a buffer may have and how the
// frame's pixels become them, and what closing leaves on the glass. They
// work on plain records that the device side fills from the kernel's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fb_pixels.h"
#include "frame_rotation.h"

struct DrmModeInfo {
  unsigned width = 0, height = 0;
  bool preferred = false;
};

struct DrmConnectorInfo {
  std::string name;  // the kernel's name, e.g. "VGA-1"
  bool connected = false;
  std::vector<DrmModeInfo> modes;  // in the connector's order
};

// The connector and the index of its mode to drive.
struct DrmOutputChoice {
  std::size_t connector = 0;
  std::size_t mode = 0;
};

enum class DrmChoiceOutcome { Chosen, NoneConnected, NoFrameMode, NoSuchConnector, NotConnected };

// `wanted` empty: the first connected connector that lists exactly the
// size the frame takes turned by `rotation` (480x272, or 272x480 for a
// quarter turn). Otherwise the connector of that name, which must be
// connected and list it. Of several such modes the preferred one, else the
// first. On anything but Chosen, `reason` says why in one phrase.
DrmChoiceOutcome DrmChooseOutput(const std::vector<DrmConnectorInfo>& connectors,
                                 std::string_view wanted, Rotation rotation,
                                 DrmOutputChoice& choice, std::string& reason);

// Why the connector's modes cannot take the frame turned by `rotation`:
// "not 480x272", with the rotation that would fit when it lists the other
// way round; empty when it lists the size.
std::string DrmModeProblem(const DrmConnectorInfo& connector, Rotation rotation);

struct DrmEncoderInfo {
  std::uint32_t id = 0;
  std::uint32_t crtc_id = 0;         // 0: not driving any CRTC now
  std::uint32_t possible_crtcs = 0;  // bit i: the i-th CRTC of the card's list
};

// The CRTC for a connector: the one its current encoder drives, else the
// first CRTC (in the card's order) that one of its encoders can drive.
// 0 when none can.
std::uint32_t DrmChooseCrtc(std::uint32_t current_encoder,
                            const std::vector<DrmEncoderInfo>& encoders,
                            const std::vector<std::uint32_t>& crtcs);

// The pixel formats a buffer is tried in, best first: the frame's own 5-6-5
// and, for drivers without 16-bit buffers, XRGB8888.
struct DrmFormat {
  std::uint32_t fourcc;
  unsigned bits_per_pixel;  // of the dumb buffer
  FbPixelFormat pixels;     // the channel layout the frame is converted to
  const char* name;
};

// The candidates the primary plane can scan out, in order of preference;
// an empty `plane_formats` (the kernel did not say) keeps all of them.
std::vector<DrmFormat> DrmFormatCandidates(const std::vector<std::uint32_t>& plane_formats);

// Whether a failed CREATE_DUMB or ADDFB2 of one format means only that the
// driver lacks that format, so that the next candidate is worth trying.
bool DrmFormatRefused(int error);

// Whether a damage flush that failed so means the driver needs none.
bool DrmFlushNotNeeded(int error);

enum class DrmExitOutcome {
  PictureStays,    // handed over with CLOSEFB; stays after the tool exits
  NoCloseFb,       // the kernel lacks CLOSEFB: the picture goes at exit
  ConsoleReturns,  // the card's framebuffer emulation puts its console back
};

// What closing does to the picture. `closefb_error` is how the kernel
// answered a CLOSEFB probe: 0 or ENOENT (it has the call; the probe named no
// framebuffer), EINVAL or ENOTTY (it lacks it).
DrmExitOutcome DrmExitPolicy(bool card_has_emulation, int closefb_error);

// The one line said once when the picture will not outlast the tool;
// empty for PictureStays.
std::string DrmExitWarning(DrmExitOutcome outcome);
