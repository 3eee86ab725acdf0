#include "console_hold.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <linux/kd.h>
#include <linux/major.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "display_list.h"
#include "display_survey.h"

namespace {

namespace fs = std::filesystem;

// Under /run: it is moved, not emptied, from the initramfs to the root
// file system, and is gone at the next boot.
constexpr const char* kStateDir = "/run/vantrel-splash";
constexpr const char* kHeldFile = "/run/vantrel-splash/console";
constexpr const char* kBootEndedFile = "/run/vantrel-splash/boot-ended";
constexpr const char* kForegroundTerminal = "/dev/tty0";
constexpr const char* kConsoleDrivers = "/sys/class/vtconsole";
// The framebuffer console names itself so in its vtconsole's name.
constexpr const char* kFramebufferConsoleName = "frame buffer";

// What HoldConsole took, as recorded.
struct Held {
  int terminal = 0;  // N of /dev/ttyN
  int unbound = -1;  // N of the vtconN unbound by KeepConsoleOff; -1: none
};

std::string ErrorText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

class Descriptor {
 public:
  explicit Descriptor(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Display 0 as the tool picks it.
bool FirstDisplay(DisplayEntry& first) {
  std::vector<DisplayEntry> entries;
  const char* setting = std::getenv(kDisplaysSetting);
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

// The sysfs folder of a character device's hardware, such as a PCI device,
// which a DRM card and its framebuffer emulation share.
std::string HardwareOf(dev_t device) {
  std::error_code error;
  const fs::path link = "/sys/dev/char/" + std::to_string(major(device)) + ":" +
                        std::to_string(minor(device)) + "/device";
  const fs::path hardware = fs::canonical(link, error);
  return error ? std::string() : hardware.string();
}

// The framebuffer emulation of the card whose hardware is `hardware`: N of
// /dev/fbN, or -1.
int EmulationOf(const std::string& hardware) {
  std::error_code error;
  for (const fs::directory_entry& fb : fs::directory_iterator("/sys/class/graphics", error)) {
    const std::string name = fb.path().filename().string();
    if (name.rfind("fb", 0) != 0 || name.size() == 2) {
      continue;
    }
    std::error_code link_error;
    const fs::path shared = fs::canonical(fb.path() / "device", link_error);
    if (!link_error && shared.string() == hardware) {
      return std::atoi(name.c_str() + 2);
    }
  }
  return -1;
}

// N of the /dev/fbN that shows display 0, or -1 when display 0 is no
// framebuffer and no card with a framebuffer emulation.
int Display0Framebuffer() {
  DisplayEntry first;
  if (!FirstDisplay(first)) {
    return -1;
  }
  struct stat node {};
  if (stat(first.target.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) {
    return -1;
  }
  if (first.kind == &kFramebufferDisplayKind && major(node.st_rdev) == FB_MAJOR) {
    return static_cast<int>(minor(node.st_rdev));
  }
  if (first.kind == &kDrmDisplayKind) {
    const std::string hardware = HardwareOf(node.st_rdev);
    return hardware.empty() ? -1 : EmulationOf(hardware);
  }
  return -1;
}

bool ReadHeld(Held& held) {
  std::ifstream file(kHeldFile);
  std::string key;
  int value = 0;
  bool terminal_read = false;
  while (std::getline(file, key, '=') && file >> value) {
    file.ignore(1);
    if (key == "tty") {
      held.terminal = value;
      terminal_read = true;
    } else if (key == "unbound") {
      held.unbound = value;
    }
  }
  return terminal_read && held.terminal > 0;
}

bool WriteHeld(const Held& held, std::string& detail) {
  std::error_code error;
  fs::create_directories(kStateDir, error);
  std::ofstream file(kHeldFile, std::ios::trunc);
  file << "tty=" << held.terminal << "\n";
  if (held.unbound >= 0) {
    file << "unbound=" << held.unbound << "\n";
  }
  file.close();
  if (!file) {
    detail = std::string("cannot record the held console in ") + kHeldFile;
    return false;
  }
  return true;
}

bool SetTerminalMode(int terminal, int mode, std::string& detail) {
  const std::string path = "/dev/tty" + std::to_string(terminal);
  Descriptor tty(path);
  if (tty.get() < 0) {
    detail = ErrorText("cannot open " + path);
    return false;
  }
  if (ioctl(tty.get(), KDSETMODE, static_cast<unsigned long>(mode)) != 0) {
    detail = ErrorText("cannot set the mode of " + path);
    return false;
  }
  return true;
}

// The terminal the kernel shows, or 0.
int ForegroundTerminal() {
  Descriptor tty0(kForegroundTerminal);
  vt_stat state{};
  if (tty0.get() < 0 || ioctl(tty0.get(), VT_GETSTATE, &state) != 0) {
    return 0;
  }
  return state.v_active;
}

// N of /dev/fbN that the framebuffer console shows `terminal` on, or -1
// (no framebuffer console).
int FramebufferOfTerminal(int framebuffer, int terminal) {
  Descriptor fb("/dev/fb" + std::to_string(framebuffer));
  fb_con2fbmap map{};
  map.console = static_cast<__u32>(terminal);
  if (fb.get() < 0 || ioctl(fb.get(), FBIOGET_CON2FBMAP, &map) != 0) {
    return -1;
  }
  return static_cast<int>(map.framebuffer);
}

bool WriteSysfs(const fs::path& file, const char* value) {
  std::ofstream out(file);
  out << value;
  out.close();
  return static_cast<bool>(out);
}

// N of the vtconN that is the framebuffer console, bound, or -1.
int BoundFramebufferConsole() {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(kConsoleDrivers, error)) {
    std::ifstream name_file(entry.path() / "name");
    std::ifstream bind_file(entry.path() / "bind");
    std::string name;
    int bound = 0;
    std::getline(name_file, name);
    if (!(bind_file >> bound) || bound != 1 || name.find(kFramebufferConsoleName) == std::string::npos) {
      continue;
    }
    const std::string dir = entry.path().filename().string();
    return std::atoi(dir.c_str() + std::strlen("vtcon"));
  }
  return -1;
}

}  // namespace

HoldOutcome HoldConsole(std::string& detail) {
  if (access(kBootEndedFile, F_OK) == 0) {
    detail = "boot has ended: the console is left as it is";
    return HoldOutcome::BootOver;
  }
  const int framebuffer = Display0Framebuffer();
  if (framebuffer < 0) {
    detail = "display 0 is no framebuffer: no console on it";
    return HoldOutcome::NotTheConsole;
  }
  const int terminal = ForegroundTerminal();
  if (terminal <= 0) {
    detail = "no virtual terminal is shown";
    return HoldOutcome::NotTheConsole;
  }
  const int shown_on = FramebufferOfTerminal(framebuffer, terminal);
  if (shown_on != framebuffer) {
    detail = "tty" + std::to_string(terminal) + " is not shown on /dev/fb" +
             std::to_string(framebuffer) + ": the console is left as it is";
    return HoldOutcome::NotTheConsole;
  }
  Held held;
  ReadHeld(held);
  held.terminal = terminal;
  if (!SetTerminalMode(terminal, KD_GRAPHICS, detail) || !WriteHeld(held, detail)) {
    return HoldOutcome::Failed;
  }
  detail = "tty" + std::to_string(terminal) + " on /dev/fb" + std::to_string(framebuffer) +
           " in graphics mode until boot ends";
  return HoldOutcome::Held;
}

ConsoleOutcome GiveConsoleBack(std::string& detail) {
  Held held;
  if (!ReadHeld(held)) {
    detail = "no console was held";
    return ConsoleOutcome::NothingHeld;
  }
  // Bound first, so that the switch to text mode redraws the console.
  if (held.unbound >= 0) {
    const fs::path bind = fs::path(kConsoleDrivers) / ("vtcon" + std::to_string(held.unbound)) / "bind";
    if (!WriteSysfs(bind, "1")) {
      detail = ErrorText("cannot bind the framebuffer console again through " + bind.string());
      return ConsoleOutcome::Failed;
    }
  }
  if (!SetTerminalMode(held.terminal, KD_TEXT, detail)) {
    return ConsoleOutcome::Failed;
  }
  std::error_code error;
  fs::remove(kHeldFile, error);
  detail = "tty" + std::to_string(held.terminal) + " back in text mode";
  return ConsoleOutcome::Done;
}

ConsoleOutcome KeepConsoleOff(std::string& detail) {
  Held held;
  if (!ReadHeld(held)) {
    detail = "no console was held";
    return ConsoleOutcome::NothingHeld;
  }
  const int console = BoundFramebufferConsole();
  if (console < 0) {
    detail = "the framebuffer console is not bound: tty" + std::to_string(held.terminal) +
             " stays in graphics mode";
    return ConsoleOutcome::Done;
  }
  const fs::path bind = fs::path(kConsoleDrivers) / ("vtcon" + std::to_string(console)) / "bind";
  if (!WriteSysfs(bind, "0")) {
    detail = ErrorText("cannot unbind the framebuffer console through " + bind.string());
    return ConsoleOutcome::Failed;
  }
  held.unbound = console;
  if (!WriteHeld(held, detail)) {
    return ConsoleOutcome::Failed;
  }
  detail = "the framebuffer console is unbound: the picture stays on the panel";
  return ConsoleOutcome::Done;
}

bool EndBoot(std::string& detail) {
  std::error_code error;
  fs::create_directories(kStateDir, error);
  std::ofstream marker(kBootEndedFile);
  marker.close();
  if (!marker) {
    detail = std::string("cannot record the end of boot in ") + kBootEndedFile;
    return false;
  }
  return true;
}
