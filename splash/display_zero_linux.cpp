/*
 * Takes the first display entry down to a device number, then finds that device again in sysfs by
 * the number. FindDisplayZero has to succeed first, since it fills the DisplayZero the other two
 * functions read. A framebuffer's number already holds its N, while a DRM card is matched through
 * the hardware it shares with a framebuffer.
 */
#include "display_zero.h"

#include <linux/major.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "display_list.h"
#include "display_survey.h"

namespace {

namespace fs = std::filesystem;

bool FirstEntry(DisplayEntry& first) {
  std::vector<DisplayEntry> entries;
  const char* setting = std::getenv(kDisplaysSetting);
  // A variable that is set, even to nothing, replaces the scan.
  if (setting != nullptr) {
    std::string problem;
    if (ReadDisplayList(setting, entries, problem) == ListOutcome::Malformed) {
      return false;
    }
  } else {
    entries = ScanDefaultDisplays();
  }
  if (entries.empty()) {
    return false;
  }
  first = entries.front();
  return true;
}

std::string CharDevicePath(dev_t node) {
  return "/sys/dev/char/" + std::to_string(major(node)) + ":" + std::to_string(minor(node));
}

}  // namespace

bool FindDisplayZero(DisplayZero& display) {
  DisplayEntry first;
  if (!FirstEntry(first)) {
    return false;
  }
  struct stat node {};
  if (stat(first.target.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) {
    return false;
  }
  display.node = node.st_rdev;
  // The major counts too, because FramebufferOf takes the minor as N: fb1 is 29:1 and gives 1. A
  // framebuffer entry with another major is refused by the last line.
  if (first.kind == &kFramebufferDisplayKind && major(node.st_rdev) == FB_MAJOR) {
    display.framebuffer = true;
    return true;
  }
  display.framebuffer = false;
  return first.kind == &kDrmDisplayKind;
}

int FramebufferOf(const DisplayZero& display) {
  if (display.framebuffer) {
    return static_cast<int>(minor(display.node));
  }
  std::error_code error;
  // Links are resolved on both sides, so that equal hardware gives equal paths.
  const fs::path hardware = fs::canonical(CharDevicePath(display.node) + "/device", error);
  if (error) {
    return -1;
  }
  for (const fs::directory_entry& fb : fs::directory_iterator("/sys/class/graphics", error)) {
    const std::string name = fb.path().filename().string();
    if (name.rfind("fb", 0) != 0 || name.size() == 2) {
      continue;
    }
    std::error_code link_error;
    const fs::path shared = fs::canonical(fb.path() / "device", link_error);
    if (!link_error && shared == hardware) {
      return std::atoi(name.c_str() + 2);
    }
  }
  return -1;
}

std::string SysfsPathOf(const DisplayZero& display) {
  std::error_code error;
  const fs::path path = fs::canonical(CharDevicePath(display.node), error);
  return error ? std::string() : path.string();
}
