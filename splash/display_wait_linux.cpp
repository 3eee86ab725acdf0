#include "display_wait.h"

#include <libudev.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollInterval{20};
// How long a DRM card is given for its framebuffer emulation to appear: the
// driver registers it right after the card, in the same probe, but a slow
// machine (or software emulation) can take a while over the first mode set.
// A card that never gets one (emulation off, no connector connected) costs
// this much once.
constexpr std::chrono::milliseconds kEmulationGrace{1000};
// Where the kernel says whether DRM drivers emulate a framebuffer (the
// module holding the emulation moved between kernel versions); unreadable,
// it is taken as on, the kernels' default.
constexpr const char* kEmulationSwitches[] = {
    "/sys/module/drm_kms_helper/parameters/fbdev_emulation",
    "/sys/module/drm/parameters/fbdev_emulation"};

struct Display {
  fs::path sys;          // /sys/class/graphics/fb0, /sys/class/drm/card0
  std::string hardware;  // the device both a card and its emulation hang off
  bool card = false;
};

// "fb0", "card0": the prefix, then digits only (not "card0-HDMI-A-1").
bool IsNamed(const std::string& name, const std::string& prefix) {
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

void AddDisplays(const char* class_dir, const std::string& prefix, bool card,
                 std::vector<Display>& displays) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(class_dir, error)) {
    if (!IsNamed(entry.path().filename().string(), prefix)) {
      continue;
    }
    std::error_code link_error;
    const fs::path hardware = fs::canonical(entry.path() / "device", link_error);
    displays.push_back({entry.path(), link_error ? std::string() : hardware.string(), card});
  }
}

std::vector<Display> ListDisplays() {
  std::vector<Display> displays;
  AddDisplays("/sys/class/graphics", "fb", false, displays);
  AddDisplays("/sys/class/drm", "card", true, displays);
  return displays;
}

bool EmulationOn() {
  for (const char* path : kEmulationSwitches) {
    std::ifstream file(path);
    char value = 0;
    if (file >> value) {
      return value == 'Y' || value == '1';
    }
  }
  return true;
}

bool HasEmulation(const Display& card, const std::vector<Display>& displays) {
  return std::any_of(displays.begin(), displays.end(), [&card](const Display& other) {
    return !other.card && !card.hardware.empty() && other.hardware == card.hardware;
  });
}

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
  void operator()(udev_queue* q) const { udev_queue_unref(q); }
};

// udev has handled the device's event: its rules have run on the node.
bool Initialised(udev* context, const Display& display) {
  std::error_code error;
  const fs::path real = fs::canonical(display.sys, error);
  if (error) {
    return false;
  }
  std::unique_ptr<udev_device, UdevDeleter> device(
      udev_device_new_from_syspath(context, real.c_str()));
  return device != nullptr && udev_device_get_is_initialized(device.get()) > 0;
}

bool UdevRunning(udev* context) {
  std::unique_ptr<udev_queue, UdevDeleter> queue(udev_queue_new(context));
  return queue != nullptr && udev_queue_get_udev_is_active(queue.get()) > 0;
}

bool AllReady(udev* context, const std::vector<Display>& displays, bool grace_over) {
  // Without a udev daemon (yet) nobody will initialise anything: the
  // nodes devtmpfs made are all there is.
  const bool udev_running = context != nullptr && UdevRunning(context);
  const bool emulation = EmulationOn();
  return std::all_of(displays.begin(), displays.end(), [&](const Display& display) {
    const bool initialised = !udev_running || Initialised(context, display);
    const bool awaits_emulation =
        display.card && emulation && !grace_over && !HasEmulation(display, displays);
    return initialised && !awaits_emulation;
  });
}

}  // namespace

WaitOutcome WaitForDisplays(std::chrono::milliseconds bound) {
  std::unique_ptr<udev, UdevDeleter> context(udev_new());
  const Clock::time_point deadline = Clock::now() + bound;
  Clock::time_point first_card{};
  bool card_seen = false;
  for (;;) {
    const std::vector<Display> displays = ListDisplays();
    const bool has_card = std::any_of(displays.begin(), displays.end(),
                                      [](const Display& d) { return d.card; });
    if (has_card && !card_seen) {
      card_seen = true;
      first_card = Clock::now();
    }
    const bool grace_over = card_seen && Clock::now() - first_card >= kEmulationGrace;
    if (!displays.empty() && AllReady(context.get(), displays, grace_over)) {
      return WaitOutcome::Ready;
    }
    if (Clock::now() >= deadline) {
      return displays.empty() ? WaitOutcome::NoDisplay : WaitOutcome::Ready;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}
