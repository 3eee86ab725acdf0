// vantrel_splash: the boot picture's helper, run by the initramfs script and
// the package's units.
//   vantrel_splash wait SECONDS  waits (at most SECONDS) for the displays
//                                that have appeared to be ready for the tool
//   vantrel_splash needed SECONDS
//                                the same wait, then exits 1 when display 0
//                                shows the picture since it appeared
//   vantrel_splash shown         records that display 0 shows the picture
//   vantrel_splash hold          keeps the text console off display 0 until
//                                the end of boot
//   vantrel_splash end           at the end of boot: gives the console back,
//                                or with VANTREL_SPLASH_CONSOLE=never keeps
//                                it off the panel for good
//   vantrel_splash release       gives the console back now
//   vantrel_splash to-getty      at the end of boot, when tty1's getty starts:
//                                leaves the held tty1 to the getty, which
//                                switches it to text as it takes it
// Exit status 0 when it did what was asked, 1 when there was nothing to do
// (no display appeared, display 0 is not the console's, nothing was held,
// the picture is shown already, display 0 is no device),
// 2 on a usage error, 3 when a system call failed.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console_hold.h"
#include "display_wait.h"
#include "shown_record.h"

namespace {

constexpr int kDone = 0;
constexpr int kNothingToDo = 1;
constexpr int kUsage = 2;
constexpr int kFailed = 3;
// Longer than any boot should wait for a display.
constexpr double kLongestWaitSeconds = 60.0;
constexpr const char* kConsoleSetting = "VANTREL_SPLASH_CONSOLE";
constexpr const char* kConsoleAfterBoot = "after-boot";
constexpr const char* kConsoleNever = "never";
// The terminal whose getty the package's drop-in orders after to-getty.
constexpr int kGettyTerminal = 1;

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s wait SECONDS | needed SECONDS | shown | hold | end | release | to-getty\n"
               "(the boot picture's helper, run at boot by the package)\n",
               program);
  return kUsage;
}

// "2", "0.5": a number of seconds above 0 and at most kLongestWaitSeconds.
bool ReadSeconds(const char* text, std::chrono::milliseconds& bound) {
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds <= 0.0 ||
      seconds > kLongestWaitSeconds) {
    return false;
  }
  bound = std::chrono::milliseconds(static_cast<long long>(std::lround(seconds * 1000.0)));
  return true;
}

int Wait(const char* program, const char* seconds) {
  std::chrono::milliseconds bound{};
  if (!ReadSeconds(seconds, bound)) {
    std::fprintf(stderr, "%s: the wait must be a number of seconds above 0, at most %g\n",
                 program, kLongestWaitSeconds);
    return kUsage;
  }
  if (WaitForDisplays(bound) == WaitOutcome::NoDisplay) {
    std::printf("no framebuffer and no DRM card appeared within %s s\n", seconds);
    return kNothingToDo;
  }
  return kDone;
}

// Whether a run is needed: after the wait (whatever it found, so that a
// run without a display says why), unless display 0 shows the picture
// since it appeared.
int Needed(const char* program, const char* seconds) {
  const int waited = Wait(program, seconds);
  if (waited == kUsage) {
    return kUsage;
  }
  std::string detail;
  if (PictureNeeded(detail)) {
    return kDone;
  }
  std::printf("%s\n", detail.c_str());
  return kNothingToDo;
}

int Shown() {
  std::string detail;
  const RecordOutcome outcome = RecordShown(detail);
  std::printf("%s\n", detail.c_str());
  switch (outcome) {
    case RecordOutcome::Recorded:
      return kDone;
    case RecordOutcome::NoDevice:
      return kNothingToDo;
    case RecordOutcome::Failed:
      break;
  }
  return kFailed;
}

int Said(ConsoleOutcome outcome, const std::string& detail) {
  std::printf("%s\n", detail.c_str());
  switch (outcome) {
    case ConsoleOutcome::Done:
      return kDone;
    case ConsoleOutcome::NothingHeld:
      return kNothingToDo;
    case ConsoleOutcome::Failed:
      break;
  }
  return kFailed;
}

int Hold() {
  std::string detail;
  const HoldOutcome outcome = HoldConsole(detail);
  std::printf("%s\n", detail.c_str());
  switch (outcome) {
    case HoldOutcome::Held:
      return kDone;
    case HoldOutcome::NotTheConsole:
    case HoldOutcome::BootOver:
      return kNothingToDo;
    case HoldOutcome::Failed:
      break;
  }
  return kFailed;
}

bool ConsoleNever() {
  const char* setting = std::getenv(kConsoleSetting);
  return setting != nullptr && std::strcmp(setting, kConsoleNever) == 0;
}

// Boot has ended: later displays are left their console, and the held one
// gets it back unless the setting says never.
int End() {
  std::string detail;
  if (!EndBoot(detail)) {
    std::printf("%s\n", detail.c_str());
    return kFailed;
  }
  const char* setting = std::getenv(kConsoleSetting);
  const bool never = ConsoleNever();
  if (!never && setting != nullptr && *setting != '\0' &&
      std::strcmp(setting, kConsoleAfterBoot) != 0) {
    std::printf("%s=%s is neither %s nor %s: the console is given back\n", kConsoleSetting,
                setting, kConsoleAfterBoot, kConsoleNever);
  }
  const ConsoleOutcome outcome = never ? KeepConsoleOff(detail) : GiveConsoleBack(detail);
  return Said(outcome, detail);
}

// With the console kept off the panel for good, the end of boot does that.
int ToGetty() {
  if (ConsoleNever()) {
    std::printf("%s=%s: the console stays off the panel\n", kConsoleSetting, kConsoleNever);
    return kNothingToDo;
  }
  std::string detail;
  const ConsoleOutcome outcome = LeaveToGetty(kGettyTerminal, detail);
  return Said(outcome, detail);
}

int Release() {
  std::string detail;
  const ConsoleOutcome outcome = GiveConsoleBack(detail);
  return Said(outcome, detail);
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 ? argv[0] : "vantrel_splash";
  if (argc == 3 && std::strcmp(argv[1], "wait") == 0) {
    return Wait(program, argv[2]);
  }
  if (argc == 3 && std::strcmp(argv[1], "needed") == 0) {
    return Needed(program, argv[2]);
  }
  if (argc != 2) {
    return Usage(program);
  }
  const std::string command = argv[1];
  if (command == "hold") {
    return Hold();
  }
  if (command == "end") {
    return End();
  }
  if (command == "release") {
    return Release();
  }
  if (command == "to-getty") {
    return ToGetty();
  }
  if (command == "shown") {
    return Shown();
  }
  return Usage(program);
}
