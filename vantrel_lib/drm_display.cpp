// DRM/KMS displays (/dev/dri/cardN): the device side. Open becomes the
// card's master, takes a connector, its mode of the frame's size (272x480
// for a panel mounted a quarter turn) and a CRTC, makes one dumb buffer of
// that size in the best pixel format the driver has and sets the CRTC to
// scan it. Draw writes the frame, turned as the entry says, at the buffer's
// pitch and flushes the damage. Close never restores an earlier screen: it
// hands the picture over to the kernel where the kernel can keep it, and
// otherwise lets it go.
#include "drm_display.h"

#include <dirent.h>
#include <drm.h>
#include <drm_fourcc.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "display_kind.h"
#include "drm_choice.h"
#include "system_reason.h"

// Debian 12's libdrm headers (2.4.114) predate the call, which Linux 6.8
// added: it removes a framebuffer from the caller without turning off the
// CRTCs that scan it. Number and record as in the kernel's drm.h.
#ifndef DRM_IOCTL_MODE_CLOSEFB
struct drm_mode_closefb {
  __u32 fb_id;
  __u32 pad;
};
#define DRM_IOCTL_MODE_CLOSEFB DRM_IOWR(0xD0, struct drm_mode_closefb)
#endif

namespace {

constexpr const char* kCardFolder = "/dev/dri";
constexpr const char* kCardPrefix = "card";

// What open and the survey read of a card, as the choices take it.
struct CardView {
  std::vector<std::uint32_t> crtcs;
  std::vector<std::uint32_t> connector_ids;
  std::vector<DrmConnectorInfo> connectors;
  std::vector<std::vector<drmModeModeInfo>> modes;    // each connector's, in its order
  std::vector<std::uint32_t> current_encoders;        // each connector's; 0: none
  std::vector<std::vector<DrmEncoderInfo>> encoders;  // each connector's possible ones
};

std::string ConnectorName(const drmModeConnector& connector) {
  const char* const type = drmModeGetConnectorTypeName(connector.connector_type);
  return std::string(type != nullptr ? type : "Unknown") + "-" +
         std::to_string(connector.connector_type_id);
}

std::vector<DrmEncoderInfo> ReadEncoders(int fd, const drmModeConnector& connector) {
  std::vector<DrmEncoderInfo> encoders;
  for (int i = 0; i < connector.count_encoders; ++i) {
    drmModeEncoder* const encoder = drmModeGetEncoder(fd, connector.encoders[i]);
    if (encoder == nullptr) {
      continue;
    }
    encoders.push_back({encoder->encoder_id, encoder->crtc_id, encoder->possible_crtcs});
    drmModeFreeEncoder(encoder);
  }
  return encoders;
}

void AddConnector(int fd, const drmModeConnector& connector, CardView& view) {
  DrmConnectorInfo info;
  info.name = ConnectorName(connector);
  info.connected = connector.connection == DRM_MODE_CONNECTED;
  std::vector<drmModeModeInfo> modes(connector.modes, connector.modes + connector.count_modes);
  for (const drmModeModeInfo& mode : modes) {
    info.modes.push_back(
        {mode.hdisplay, mode.vdisplay, (mode.type & DRM_MODE_TYPE_PREFERRED) != 0});
  }
  view.connector_ids.push_back(connector.connector_id);
  view.connectors.push_back(info);
  view.modes.push_back(modes);
  view.current_encoders.push_back(connector.encoder_id);
  view.encoders.push_back(ReadEncoders(fd, connector));
}

// Reads the card's CRTCs and connectors; the connectors are probed when
// this file is the card's master.
bool ReadCard(int fd, CardView& view, std::string& reason) {
  drmModeRes* const resources = drmModeGetResources(fd);
  if (resources == nullptr) {
    reason = errno == EOPNOTSUPP || errno == EINVAL
                 ? std::string("not a display card (no modesetting)")
                 : SystemReason("cannot read its resources", errno);
    return false;
  }
  view.crtcs.assign(resources->crtcs, resources->crtcs + resources->count_crtcs);
  for (int i = 0; i < resources->count_connectors; ++i) {
    drmModeConnector* const connector = drmModeGetConnector(fd, resources->connectors[i]);
    if (connector == nullptr) {
      continue;
    }
    AddConnector(fd, *connector, view);
    drmModeFreeConnector(connector);
  }
  drmModeFreeResources(resources);
  return true;
}

std::uint32_t CrtcFor(const CardView& view, std::size_t connector) {
  return DrmChooseCrtc(view.current_encoders[connector], view.encoders[connector], view.crtcs);
}

bool IsPrimaryPlane(int fd, std::uint32_t plane) {
  drmModeObjectProperties* const properties =
      drmModeObjectGetProperties(fd, plane, DRM_MODE_OBJECT_PLANE);
  if (properties == nullptr) {
    return false;
  }
  bool primary = false;
  for (std::uint32_t i = 0; i < properties->count_props; ++i) {
    drmModePropertyRes* const property = drmModeGetProperty(fd, properties->props[i]);
    if (property == nullptr) {
      continue;
    }
    if (std::strcmp(property->name, "type") == 0) {
      primary = properties->prop_values[i] == DRM_PLANE_TYPE_PRIMARY;
    }
    drmModeFreeProperty(property);
  }
  drmModeFreeObjectProperties(properties);
  return primary;
}

// The formats the CRTC's primary plane scans out; empty when the kernel
// does not say, and the buffers' own refusals decide.
std::vector<std::uint32_t> PrimaryPlaneFormats(int fd, const CardView& view, std::uint32_t crtc) {
  const auto at = std::find(view.crtcs.begin(), view.crtcs.end(), crtc);
  const auto index = static_cast<unsigned>(at - view.crtcs.begin());
  std::vector<std::uint32_t> formats;
  drmModePlaneRes* const planes = drmSetClientCap(fd, DRM_CLIENT_CAP_UNIVERSAL_PLANES, 1) == 0
                                      ? drmModeGetPlaneResources(fd)
                                      : nullptr;
  for (std::uint32_t i = 0; planes != nullptr && i < planes->count_planes && formats.empty(); ++i) {
    drmModePlane* const plane = drmModeGetPlane(fd, planes->planes[i]);
    if (plane == nullptr) {
      continue;
    }
    if ((plane->possible_crtcs >> index & 1u) != 0 && IsPrimaryPlane(fd, plane->plane_id)) {
      formats.assign(plane->formats, plane->formats + plane->count_formats);
    }
    drmModeFreePlane(plane);
  }
  if (planes != nullptr) {
    drmModeFreePlaneResources(planes);
  }
  return formats;
}

bool HasDumbBuffers(int fd) {
  std::uint64_t value = 0;
  return drmGetCap(fd, DRM_CAP_DUMB_BUFFER, &value) == 0 && value != 0;
}

// Whether this file is the card's master now, becoming it if nobody is.
bool TakeMaster(int fd) { return drmIsMaster(fd) != 0 || drmSetMaster(fd) == 0; }

const char* const kInUse = "in use by another program (it holds the card's master)";

// The framebuffer device of the card's own emulation, e.g. "/dev/fb0";
// empty when it has none. Found through the card's device in sysfs.
std::string EmulationNode(const struct stat& status) {
  const std::string folder = "/sys/dev/char/" + std::to_string(major(status.st_rdev)) + ":" +
                             std::to_string(minor(status.st_rdev)) + "/device/graphics";
  DIR* const dir = opendir(folder.c_str());
  if (dir == nullptr) {
    return "";
  }
  std::string node;
  while (const dirent* const entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "fb", 2) == 0) {
      node = std::string("/dev/") + entry->d_name;
    }
  }
  closedir(dir);
  return node;
}

// ---- the kind ----

struct DrmContext {
  int fd = -1;
  std::uint32_t connector = 0;
  std::uint32_t crtc = 0;
  drmModeModeInfo mode{};
  DrmFormat format{};
  std::uint32_t handle = 0;  // the dumb buffer
  std::uint32_t fb_id = 0;
  std::uint32_t pitch = 0;
  std::uint64_t size = 0;    // as the driver gives it
  std::size_t length = 0;    // the same, as mapped here
  std::uint8_t* memory = nullptr;
  Rotation rotation = Rotation::Deg0;  // the buffer is the frame's size turned so
  DrmExitOutcome exit = DrmExitOutcome::NoCloseFb;
};

void DropBuffer(DrmContext& context) {
  if (context.memory != nullptr) {
    munmap(context.memory, context.length);
  }
  if (context.fb_id != 0) {
    drmModeRmFB(context.fd, context.fb_id);
  }
  if (context.handle != 0) {
    drmModeDestroyDumbBuffer(context.fd, context.handle);
  }
  context.memory = nullptr;
  context.fb_id = context.handle = 0;
}

enum class BufferOutcome { Made, FormatRefused, Failed };

// A dumb buffer of the turned frame's size in `format`, mapped and added as
// a framebuffer. FormatRefused: the driver lacks this format only.
BufferOutcome MakeBuffer(DrmContext& context, const DrmFormat& format, std::string& reason) {
  const int fd = context.fd;
  const TurnedSize size = TurnedFrameSize(context.rotation);
  int result = drmModeCreateDumbBuffer(fd, size.width, size.height, format.bits_per_pixel, 0,
                                       &context.handle, &context.pitch, &context.size);
  std::uint64_t offset = 0;
  // A 32-bit system cannot map a buffer of 4 GiB or more; a size that does
  // not survive the conversion is refused, not mapped in part.
  context.length = static_cast<std::size_t>(context.size);
  if (result == 0 && context.length != context.size) {
    reason = "the driver's buffer of " + std::to_string(context.size) +
             " bytes is too large to map on this system";
    DropBuffer(context);
    return BufferOutcome::Failed;
  }
  if (result == 0) {
    result = drmModeMapDumbBuffer(fd, context.handle, &offset);
  }
  if (result == 0) {
    void* const memory = mmap(nullptr, context.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                              static_cast<off_t>(offset));
    result = memory == MAP_FAILED ? -errno : 0;
    if (result == 0) {
      context.memory = static_cast<std::uint8_t*>(memory);
    }
  }
  const std::uint32_t handles[4] = {context.handle};
  const std::uint32_t pitches[4] = {context.pitch};
  const std::uint32_t offsets[4] = {0};
  if (result == 0) {
    result = drmModeAddFB2(fd, size.width, size.height, format.fourcc, handles, pitches, offsets,
                           &context.fb_id, 0);
    if (result != 0) {
      result = -errno;
    }
  }
  if (result == 0) {
    context.format = format;
    return BufferOutcome::Made;
  }
  DropBuffer(context);
  if (DrmFormatRefused(-result)) {
    return BufferOutcome::FormatRefused;
  }
  reason = SystemReason(std::string("cannot make a ") + format.name + " buffer", -result);
  return BufferOutcome::Failed;
}

bool MakeBestBuffer(DrmContext& context, const std::vector<DrmFormat>& candidates,
                    std::string& reason) {
  for (const DrmFormat& format : candidates) {
    switch (MakeBuffer(context, format, reason)) {
      case BufferOutcome::Made:
        return true;
      case BufferOutcome::Failed:
        return false;
      case BufferOutcome::FormatRefused:
        break;
    }
  }
  reason = "pixel format not drivable (the driver takes neither RGB565 nor XRGB8888 buffers)";
  return false;
}

// Chooses connector, mode and CRTC; false with a reason when none fits.
bool ChooseOutput(int fd, const DisplayEntry& entry, DrmContext& context,
                  std::vector<DrmFormat>& candidates, std::string& reason) {
  CardView view;
  DrmOutputChoice choice;
  if (!ReadCard(fd, view, reason)) {
    return false;
  }
  if (DrmChooseOutput(view.connectors, entry.connector, entry.rotation, choice, reason) !=
      DrmChoiceOutcome::Chosen) {
    return false;
  }
  context.connector = view.connector_ids[choice.connector];
  context.mode = view.modes[choice.connector][choice.mode];
  context.crtc = CrtcFor(view, choice.connector);
  if (context.crtc == 0) {
    reason = "no CRTC can drive connector " + view.connectors[choice.connector].name;
    return false;
  }
  candidates = DrmFormatCandidates(PrimaryPlaneFormats(fd, view, context.crtc));
  if (candidates.empty()) {
    reason = "pixel format not drivable (the plane takes neither RGB565 nor XRGB8888)";
  }
  return !candidates.empty();
}

// How the kernel answers CLOSEFB for no framebuffer at all: ENOENT where it
// has the call, EINVAL where it does not.
int ProbeCloseFb(int fd) {
  drm_mode_closefb request{};
  return drmIoctl(fd, DRM_IOCTL_MODE_CLOSEFB, &request) == 0 ? 0 : errno;
}

bool TakeCard(const DisplayEntry& entry, DrmContext& context, std::string& reason) {
  const int fd = context.fd;
  std::vector<DrmFormat> candidates;
  if (!TakeMaster(fd)) {
    reason = kInUse;
    return false;
  }
  if (!HasDumbBuffers(fd)) {
    reason = "no dumb buffers";
    return false;
  }
  if (!ChooseOutput(fd, entry, context, candidates, reason) ||
      !MakeBestBuffer(context, candidates, reason)) {
    return false;
  }
  if (drmModeSetCrtc(fd, context.crtc, context.fb_id, 0, 0, &context.connector, 1, &context.mode) !=
      0) {
    reason = SystemReason("cannot set the CRTC", errno);
    DropBuffer(context);
    return false;
  }
  struct stat status {};
  const bool emulated = fstat(fd, &status) == 0 && !EmulationNode(status).empty();
  context.exit = DrmExitPolicy(emulated, ProbeCloseFb(fd));
  return true;
}

bool DrmOpen(DisplayState& display, std::string& reason) {
  DrmContext context;
  context.rotation = display.entry.rotation;
  context.fd = open(display.entry.target.c_str(), O_RDWR | O_CLOEXEC);
  if (context.fd < 0) {
    reason = SystemReason("cannot open", errno);
    return false;
  }
  if (!TakeCard(display.entry, context, reason)) {
    close(context.fd);
    return false;
  }
  display.notice = DrmExitWarning(context.exit);
  display.context = new DrmContext(context);
  return true;
}

// One buffer, scanned out as a whole: 0 is the only frame start address.
bool DrmSetFrameStart(DisplayState& /*display*/, std::int32_t address, std::string& reason) {
  if (address != 0) {
    reason = "frame start address " + std::to_string(address) + " is not 0, the only one";
    return false;
  }
  return true;
}

bool DrmDraw(DisplayState& display, const std::uint8_t* frame, std::string& reason) {
  DrmContext& context = *static_cast<DrmContext*>(display.context);
  const FbPlacement placement = {context.pitch, 0, 0, context.rotation};
  if (FbPlaceFrame(context.format.pixels, placement, frame, context.memory, context.length) !=
      FbPlaceOutcome::Placed) {
    reason = "the frame does not fit the buffer";
    return false;
  }
  // Drivers that upload from a shadow buffer (SPI panels, cirrus) show
  // nothing of a write until told which part of it changed.
  const TurnedSize size = TurnedFrameSize(context.rotation);
  drmModeClip clip = {0, 0, static_cast<std::uint16_t>(size.width),
                      static_cast<std::uint16_t>(size.height)};
  const int result = drmModeDirtyFB(context.fd, context.fb_id, &clip, 1);
  if (result == 0 || DrmFlushNotNeeded(-result)) {
    return true;
  }
  reason = SystemReason("cannot flush the frame to the display", -result);
  return false;
}

void DrmClose(DisplayState& display) {
  auto* const context = static_cast<DrmContext*>(display.context);
  if (context == nullptr) {
    return;
  }
  if (context->exit == DrmExitOutcome::PictureStays) {
    drm_mode_closefb request{context->fb_id, 0};
    if (drmIoctl(context->fd, DRM_IOCTL_MODE_CLOSEFB, &request) == 0) {
      context->fb_id = 0;
    }
  }
  // A framebuffer CLOSEFB did not take is removed, which turns its CRTC
  // off, as closing the file would: the earlier screen is not put back.
  DropBuffer(*context);
  close(context->fd);
  delete context;
  display.context = nullptr;
}

// ---- the survey ----

std::string ModeText(const DrmConnectorInfo& connector, const DrmOutputChoice* choice) {
  const auto& modes = connector.modes;
  if (modes.empty()) {
    return "";
  }
  std::size_t index = 0;
  if (choice != nullptr) {
    index = choice->mode;
  } else {
    const auto preferred =
        std::find_if(modes.begin(), modes.end(), [](const DrmModeInfo& m) { return m.preferred; });
    if (preferred != modes.end()) {
      index = static_cast<std::size_t>(preferred - modes.begin());
    }
  }
  return SizeText({modes[index].width, modes[index].height});
}

DrmConnectorReport SurveyConnector(int fd, const CardView& view, std::size_t i, bool dumb,
                                   Rotation rotation) {
  const DrmConnectorInfo& info = view.connectors[i];
  DrmConnectorReport report;
  report.name = info.name;
  DrmOutputChoice choice;
  std::string why;
  const bool fits = DrmChooseOutput(view.connectors, info.name, rotation, choice, why) ==
                    DrmChoiceOutcome::Chosen;
  report.mode = ModeText(info, fits ? &choice : nullptr);
  if (!info.connected) {
    report.why_not = "not connected";
    return report;
  }
  const std::uint32_t crtc = CrtcFor(view, i);
  const std::vector<DrmFormat> formats =
      crtc == 0 ? std::vector<DrmFormat>()
                : DrmFormatCandidates(PrimaryPlaneFormats(fd, view, crtc));
  if (!formats.empty()) {
    report.format = formats.front().name;
  }
  if (!fits) {
    report.why_not = DrmModeProblem(info, rotation);
  } else if (crtc == 0) {
    report.why_not = "no CRTC can drive it";
  } else if (!dumb) {
    report.why_not = "no dumb buffers";
  } else if (formats.empty()) {
    report.why_not = "pixel format not drivable";
  }
  return report;
}

void SurveyOpenCard(int fd, std::string_view wanted, Rotation rotation, DrmCardReport& report) {
  CardView view;
  if (!ReadCard(fd, view, report.why_not)) {
    return;
  }
  const bool dumb = HasDumbBuffers(fd);
  for (std::size_t i = 0; i < view.connectors.size(); ++i) {
    report.connectors.push_back(SurveyConnector(fd, view, i, dumb, rotation));
  }
  DrmOutputChoice choice;
  std::string why;
  if (DrmChooseOutput(view.connectors, wanted, rotation, choice, why) == DrmChoiceOutcome::Chosen) {
    if (report.connectors[choice.connector].why_not.empty()) {
      report.chosen = report.connectors[choice.connector].name;
    }
  } else if (report.why_not.empty()) {
    report.why_not = why;
  }
  if (!dumb) {
    report.why_not = "no dumb buffers";
  }
}

bool IsCardName(const char* name, unsigned& number) {
  const std::size_t prefix = std::strlen(kCardPrefix);
  if (std::strncmp(name, kCardPrefix, prefix) != 0 || name[prefix] == '\0') {
    return false;
  }
  number = 0;
  for (const char* c = name + prefix; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || number > 100000) {
      return false;
    }
    number = number * 10 + static_cast<unsigned>(*c - '0');
  }
  return true;
}

}  // namespace

const DisplayKind kDrmDisplayKind = {"drm", true, DrmOpen, DrmSetFrameStart, DrmDraw, DrmClose};

std::vector<std::string> DrmCardPaths() {
  std::vector<unsigned> numbers;
  DIR* const dir = opendir(kCardFolder);
  if (dir == nullptr) {
    return {};
  }
  while (const dirent* const entry = readdir(dir)) {
    unsigned number = 0;
    if (IsCardName(entry->d_name, number)) {
      numbers.push_back(number);
    }
  }
  closedir(dir);
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::string> paths(numbers.size());
  std::transform(numbers.begin(), numbers.end(), paths.begin(), [](unsigned number) {
    return std::string(kCardFolder) + "/" + kCardPrefix + std::to_string(number);
  });
  return paths;
}

DrmCardReport DrmSurveyCard(const std::string& path, std::string_view wanted, Rotation rotation) {
  DrmCardReport report;
  // A card with framebuffer emulation is left unopened: when the last file
  // of a card closes, its emulation commits its own mode again.
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode)) {
    report.emulation_node = EmulationNode(status);
  }
  if (!report.emulation_node.empty()) {
    return report;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    report.why_not = errno == EACCES || errno == EPERM
                         ? std::string("permission denied (the video group)")
                     : errno == ENOENT ? std::string("no such device")
                                       : SystemReason("cannot open", errno);
    return report;
  }
  // Connectors are probed only for the master; a card someone else holds
  // is in use, and its connectors are read as they were last probed.
  const bool master = TakeMaster(fd);
  SurveyOpenCard(fd, wanted, rotation, report);
  if (!master) {
    report.why_not = kInUse;
  }
  close(fd);
  if (!report.why_not.empty()) {
    report.chosen.clear();
  }
  return report;
}
