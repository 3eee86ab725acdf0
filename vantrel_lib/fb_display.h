// Framebuffer displays (/dev/fbN, "fb:PATH"): what the default scan and the
// diagnostics command learn of one device, opened read-only and left
// unchanged.
#pragma once

#include <string>

#include "fb_mode.h"

constexpr int kFramebufferCount = 32;  // /dev/fb0 ... /dev/fb31, the kernel's FB_MAX

// The device path of framebuffer `number`.
std::string FramebufferPath(int number);

struct FbReport {
  std::string mode;     // "480x272"; empty when the mode could not be read
  std::string format;   // "RGB565", "XBGR8888", ... or bits per pixel
  std::string why_not;  // empty when the kind can drive it under `rule`
};

enum class FbLook { Absent, Seen };

// Absent when no device has that path; otherwise fills `report` for a
// frame turned by `rotation`.
FbLook FbSurveyDevice(const std::string& path, FbSizeRule rule, Rotation rotation,
                      FbReport& report);
