// Framebuffer displays (/dev/fbN): the device side. The mode is read once at
// open and never changed; the frame goes straight into the mapped memory,
// is flushed for panels whose driver updates the glass later, and every draw
// ends with a pan: to the offsets found, or to the buffer a non-zero frame
// start address chose.
#include "fb_display.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "display_kind.h"
#include "fb_mode.h"
#include "fb_pixels.h"
#include "frame_layout.h"
#include "system_reason.h"

namespace {

constexpr const char* kDevicePrefix = "/dev/fb";

struct FbContext {
  int fd = -1;
  std::uint8_t* memory = nullptr;
  FbMode mode;
  fb_var_screeninfo found{};  // as opened: panning changes only its offsets
  unsigned frame_row = 0;     // top row the next draw writes, from the frame start address
};

// Reads both screen records; false (with a reason) for anything not a framebuffer.
bool ReadScreenInfo(int fd, fb_var_screeninfo& var, fb_fix_screeninfo& fix, std::string& reason) {
  if (ioctl(fd, FBIOGET_VSCREENINFO, &var) == 0 && ioctl(fd, FBIOGET_FSCREENINFO, &fix) == 0) {
    return true;
  }
  const int error = errno;
  reason = error == ENOTTY || error == EINVAL ? std::string("not a framebuffer device")
                                              : SystemReason("cannot read its mode", error);
  return false;
}

// Opens the device and maps its memory into `context`; on failure closes it again.
bool TakeDevice(const DisplayEntry& entry, FbContext& context, std::string& reason) {
  context.fd = open(entry.target.c_str(), O_RDWR | O_CLOEXEC);
  if (context.fd < 0) {
    reason = SystemReason("cannot open", errno);
    return false;
  }
  fb_fix_screeninfo fix{};
  bool ok =
      ReadScreenInfo(context.fd, context.found, fix, reason) &&
      FbReadMode(context.found, fix, FbSizeRule::AtLeast, entry.rotation, context.mode, reason);
  if (ok) {
    void* memory =
        mmap(nullptr, context.mode.memory_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, context.fd, 0);
    if (memory == MAP_FAILED) {
      reason = SystemReason("cannot map its memory", errno);
      ok = false;
    } else {
      context.memory = static_cast<std::uint8_t*>(memory);
    }
  }
  if (!ok) {
    close(context.fd);
  }
  return ok;
}

bool FbOpen(DisplayState& display, std::string& reason) {
  // Allocated before the device is taken, so that running out of memory
  // leaves no descriptor or mapping behind.
  auto context = std::make_unique<FbContext>();
  if (!TakeDevice(display.entry, *context, reason)) {
    return false;
  }
  context->frame_row = context->mode.visible.y;
  display.context = context.release();
  return true;
}

bool FbSetFrameStart(DisplayState& display, std::int32_t address, std::string& reason) {
  FbContext& context = *static_cast<FbContext*>(display.context);
  return FbFrameStartRow(context.mode, address, context.frame_row, reason);
}

// Makes `row` the top of the visible area, the x offset as found. Asked even
// when nothing moves: a DRM driver's framebuffer emulation that no text
// console ever bound to has never committed its mode, and shows nothing of
// its memory until a pan makes it; plain framebuffers take it as a no-op.
// A driver that cannot pan at all answers EINVAL, which only matters when
// the frame start address asked for another row.
bool PanTo(const FbContext& context, unsigned row, std::string& reason) {
  fb_var_screeninfo var = context.found;
  var.yoffset = row;
  if (ioctl(context.fd, FBIOPAN_DISPLAY, &var) == 0) {
    return true;
  }
  if (errno == EINVAL && row == context.found.yoffset) {
    return true;
  }
  reason = SystemReason("cannot pan to row " + std::to_string(row), errno);
  return false;
}

// Drivers with deferred I/O (common for SPI panels) update the glass from
// the written pages later; fsync has them do it now, before the process may
// exit. Drivers without deferred I/O have nothing to flush and say EINVAL.
bool Flush(const FbContext& context, std::string& reason) {
  if (fsync(context.fd) == 0 || errno == EINVAL || errno == EROFS) {
    return true;
  }
  reason = SystemReason("cannot flush the frame to the panel", errno);
  return false;
}

bool FbDraw(DisplayState& display, const std::uint8_t* frame, std::string& reason) {
  FbContext& context = *static_cast<FbContext*>(display.context);
  const FbPlacement placement = FbFramePlacement(context.mode, context.frame_row);
  if (FbPlaceFrame(context.mode.format, placement, frame, context.memory,
                   context.mode.memory_bytes) != FbPlaceOutcome::Placed) {
    reason = "the frame does not fit the device's memory";
    return false;
  }
  return Flush(context, reason) && PanTo(context, context.frame_row, reason);
}

void FbClose(DisplayState& display) {
  auto* context = static_cast<FbContext*>(display.context);
  if (context == nullptr) {
    return;
  }
  munmap(context->memory, context->mode.memory_bytes);
  close(context->fd);
  delete context;
  display.context = nullptr;
}

// A name for the layouts the library drives, else the depth alone.
std::string FormatName(const FbPixelFormat& format) {
  const char* const name = FbFormatName(format);
  return name != nullptr ? name : std::to_string(format.bits_per_pixel) + " bits per pixel";
}

// Why the kind cannot drive a device whose mode FbReadMode refused.
std::string ModeProblem(const fb_var_screeninfo& var, FbSizeRule rule, Rotation rotation) {
  const TurnedSize turned = TurnedFrameSize(rotation);
  const bool exact = var.xres == turned.width && var.yres == turned.height;
  const bool large = var.xres >= turned.width && var.yres >= turned.height;
  const std::string size = SizeText(turned);
  if (rule == FbSizeRule::Exactly && !exact) {
    return "not " + size;
  }
  if (!large) {
    return "smaller than " + size;
  }
  return "pixel format not drivable";
}

}  // namespace

const DisplayKind kFramebufferDisplayKind = {"fb", true, FbOpen, FbSetFrameStart, FbDraw, FbClose};

std::string FramebufferPath(int number) { return kDevicePrefix + std::to_string(number); }

FbLook FbSurveyDevice(const std::string& path, FbSizeRule rule, Rotation rotation,
                      FbReport& report) {
  report = FbReport();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ENXIO || errno == ENODEV)) {
    return FbLook::Absent;
  }
  if (fd < 0) {
    report.why_not = errno == EACCES || errno == EPERM ? "permission denied (the video group)"
                                                       : SystemReason("cannot open", errno);
    return FbLook::Seen;
  }
  fb_var_screeninfo var{};
  fb_fix_screeninfo fix{};
  FbMode mode;
  if (ReadScreenInfo(fd, var, fix, report.why_not)) {
    report.mode = SizeText({var.xres, var.yres});
    std::string refusal;
    const bool drivable = FbReadMode(var, fix, rule, rotation, mode, refusal);
    report.format = FormatName(mode.format);
    if (!drivable) {
      report.why_not = ModeProblem(var, rule, rotation);
    }
  }
  close(fd);
  return FbLook::Seen;
}
