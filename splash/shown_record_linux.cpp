/*
 * Keeps one line in a file under /run that names display 0 and its udev time, and compares it with
 * the display found now. RecordShown writes the line and PictureNeeded reads it back, both
 * building it through DisplayZeroIdentity, so a change of its format makes an earlier record count
 * as a different display.
 */
#include "shown_record.h"

#include <libudev.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "display_zero.h"
#include "splash_state.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kShownFile = "/run/vantrel-splash/shown";

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};

// When udev first initialised the device, in its own words; empty when
// udev knows nothing of it.
std::string InitialisedAt(const std::string& sysfs) {
  std::unique_ptr<udev, UdevDeleter> context(udev_new());
  if (context == nullptr) {
    return {};
  }
  // Declared after the context, so it is released before it.
  std::unique_ptr<udev_device, UdevDeleter> device(
      udev_device_new_from_syspath(context.get(), sysfs.c_str()));
  const char* when =
      device == nullptr ? nullptr : udev_device_get_property_value(device.get(), "USEC_INITIALIZED");
  return when == nullptr ? std::string() : std::string(when);
}

// "/sys/devices/.../fb0 4981164", or empty when display 0 is no device.
std::string DisplayZeroIdentity() {
  DisplayZero display;
  if (!FindDisplayZero(display)) {
    return {};
  }
  const std::string sysfs = SysfsPathOf(display);
  // An unknown time leaves the path and a trailing space, which is still a usable identity.
  return sysfs.empty() ? std::string() : sysfs + " " + InitialisedAt(sysfs);
}

}  // namespace

RecordOutcome RecordShown(std::string& detail) {
  const std::string identity = DisplayZeroIdentity();
  if (identity.empty()) {
    detail = "display 0 is no device: nothing to record";
    return RecordOutcome::NoDevice;
  }
  std::error_code error;
  fs::create_directories(kStateDir, error);
  std::ofstream file(kShownFile, std::ios::trunc);
  file << identity << "\n";
  // Closing flushes the line, so the test below also catches a failed write. A folder that could
  // not be made shows up there as a failed open.
  file.close();
  if (!file) {
    detail = std::string("cannot record the shown picture in ") + kShownFile;
    return RecordOutcome::Failed;
  }
  detail = "display 0 (" + identity.substr(0, identity.find(' ')) + ") shows the picture";
  return RecordOutcome::Recorded;
}

bool PictureNeeded(std::string& detail) {
  const std::string identity = DisplayZeroIdentity();
  std::ifstream file(kShownFile);
  std::string recorded;
  std::getline(file, recorded);
  // A missing file leaves `recorded` empty, which would equal an empty identity; that case is
  // therefore tested by itself and asks for a draw.
  if (identity.empty() || recorded != identity) {
    return true;
  }
  detail = "display 0 (" + identity.substr(0, identity.find(' ')) +
           ") shows the picture since it appeared: nothing to draw";
  return false;
}
