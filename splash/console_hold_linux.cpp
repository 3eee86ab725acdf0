/*
 * Takes the text console off display 0 and gives it back, with a small record file as the only
 * memory between calls. HoldConsole finds the foreground terminal, checks that it is shown on
 * display 0's framebuffer, switches it to graphics mode and writes the record. GiveConsoleBack,
 * LeaveToGetty and KeepConsoleOff start from that record and answer NothingHeld without one, so a
 * hold must come first. EndBoot leaves a marker that makes later holds stop before they touch a
 * device.
 */
#include "console_hold.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "display_zero.h"
#include "splash_state.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHeldFile = "/run/vantrel-splash/console";
// Only the existence of this file counts; EndBoot writes nothing into it and HoldConsole never
// opens it.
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

// Reads errno, so call it straight after the call that failed, before anything else can overwrite
// the value.
std::string ErrorText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Owns one open device node and closes it on every return path. A failed open leaves -1, which
// users test through get(). Copying is deleted because two owners would close the same number
// twice.
class Descriptor {
 public:
  // O_NOCTTY keeps an opened terminal from becoming this process's controlling terminal.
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

// N of the /dev/fbN that shows display 0, or -1 when display 0 is no
// framebuffer and no card with a framebuffer emulation.
int Display0Framebuffer() {
  DisplayZero display;
  return FindDisplayZero(display) ? FramebufferOf(display) : -1;
}

// Parses lines such as "tty=1" and "unbound=0": getline takes the key up to '=', then the number
// is read. Unknown keys are skipped. With no file, `held` keeps its defaults and the answer is
// false; a record without a terminal above 0 is also no hold.
bool ReadHeld(Held& held) {
  std::ifstream file(kHeldFile);
  std::string key;
  int value = 0;
  bool terminal_read = false;
  while (std::getline(file, key, '=') && file >> value) {
    // Drops the newline after the number; otherwise the next key would read as "\nunbound" and
    // match nothing.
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
  // An error here is not examined, since a missing folder makes the file's own write fail below.
  fs::create_directories(kStateDir, error);
  std::ofstream file(kHeldFile, std::ios::trunc);
  file << "tty=" << held.terminal << "\n";
  // 0 is a valid console number, so only a negative value means none. Leaving the line out lets
  // ReadHeld keep its default of -1.
  if (held.unbound >= 0) {
    file << "unbound=" << held.unbound << "\n";
  }
  // Closing flushes the buffer, so a write that fails only then still shows in the stream's state
  // tested next.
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
  // The framebuffer number only picks a node to ask through; the answer depends on the terminal
  // put into the map.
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
  // The kernel sees the value at the flush, so a refused write is known only after the close.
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
    // Both conditions are needed: a console of another driver may be bound, and the framebuffer
    // console may be present but already unbound.
    if (!(bind_file >> bound) || bound != 1 || name.find(kFramebufferConsoleName) == std::string::npos) {
      continue;
    }
    const std::string dir = entry.path().filename().string();
    // Skips the five letters of the prefix: "vtcon1" gives 1.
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
  // The result is ignored on purpose: without a record the defaults stand, while an earlier one
  // keeps its `unbound` number, which GiveConsoleBack needs to bind that console again.
  ReadHeld(held);
  held.terminal = terminal;
  // The record is written only once the switch has worked; a failed switch leaves the old record
  // as it was.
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
  // Removed only after both steps succeeded, so a failure above keeps the record and the call can
  // be repeated.
  fs::remove(kHeldFile, error);
  detail = "tty" + std::to_string(held.terminal) + " back in text mode";
  return ConsoleOutcome::Done;
}

ConsoleOutcome LeaveToGetty(int terminal, std::string& detail) {
  Held held;
  if (!ReadHeld(held)) {
    detail = "no console was held";
    return ConsoleOutcome::NothingHeld;
  }
  const std::string name = "tty" + std::to_string(held.terminal);
  // An unbound framebuffer console is no hold the getty's reset ends.
  if (held.terminal != terminal || held.unbound >= 0) {
    detail = name + " is held, not for its getty: the end of boot gives it back";
    return ConsoleOutcome::NothingHeld;
  }
  std::error_code error;
  // remove answers false without an error when the file is already gone; that counts as a failure
  // too, as it was read just above.
  if (!fs::remove(kHeldFile, error) || error) {
    detail = std::string("cannot forget the held console in ") + kHeldFile + ": " + error.message();
    return ConsoleOutcome::Failed;
  }
  detail = name + " stays in graphics mode until its getty takes it";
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
    // Nothing is rewritten here, so after a repeated call the record still names the console
    // unbound the first time.
    return ConsoleOutcome::Done;
  }
  const fs::path bind = fs::path(kConsoleDrivers) / ("vtcon" + std::to_string(console)) / "bind";
  if (!WriteSysfs(bind, "0")) {
    detail = ErrorText("cannot unbind the framebuffer console through " + bind.string());
    return ConsoleOutcome::Failed;
  }
  // Recorded after the unbinding succeeded, so that GiveConsoleBack binds this same console again.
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
