/*
 * Compares the boot picture and its settings on disk with the copies in the running kernel's
 * initramfs, then looks there for each display's driver module. AppendInitramfsReport runs the
 * steps in order: a picture must exist, then the image, then a readable listing, and the first one
 * missing ends the report. The listing's text becomes a map from path to size, which both report
 * functions search. Nothing is unpacked, so files are judged by size and modules by name.
 */
#include "initramfs_check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kPicture = "/etc/vantrel/splash.png";
constexpr const char* kSettings = "/etc/default/vantrel-splash";
constexpr const char* kImagePrefix = "/boot/initrd.img-";
constexpr const char* kLister = "lsinitramfs";
constexpr const char* kRebuild = " (run update-initramfs -u)";
// lsinitramfs -l prints `ls -l` columns: the size is the fifth, the name
// the ninth.
constexpr std::size_t kSizeColumn = 4;
// Both indexes count from zero: in "-rw-r--r-- 1 root root 5120 Jan 1 2024 etc/x" the size 5120 is
// at 4 and etc/x at 8.
constexpr std::size_t kNameColumn = 8;

// Path in the image (no leading '/') -> size in bytes.
using Listing = std::map<std::string, std::uintmax_t>;

// Runs `lsinitramfs -l image`; false when it cannot run or fails.
bool ListImage(const std::string& image, std::string& text) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // posix_spawnp takes pointers to mutable characters, so the arguments are local copies that
  // outlive the call.
  std::string lister = kLister;
  std::string option = "-l";
  std::string path = image;
  std::array<char*, 4> argv{lister.data(), option.data(), path.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, kLister, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end: while it is open, the read loop below would never see
  // end of file.
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    return false;
  }
  std::array<char, 4096> buffer{};
  // The pipe is drained before the child is waited for; a listing larger than the pipe's buffer
  // would otherwise block the child in its write and the parent in waitpid.
  for (;;) {
    const ssize_t got = read(pipe_ends[0], buffer.data(), buffer.size());
    if (got > 0) {
      text.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A lister ended by a signal fails too, whatever text it had already printed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Listing ReadListing(const std::string& text) {
  Listing listing;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> columns;
    std::string word;
    while (words >> word) {
      columns.push_back(word);
    }
    // Nine words are the least that reach the name. A symbolic link's "-> target" follows as
    // further words, which are ignored.
    if (columns.size() <= kNameColumn) {
      continue;
    }
    listing[columns[kNameColumn]] = std::strtoumax(columns[kSizeColumn].c_str(), nullptr, 10);
  }
  return listing;
}

// A file on this system and its copy in the image: "same", "other", "none".
std::string Compare(const fs::path& file, const Listing& listing) {
  std::error_code error;
  // Links are resolved first, so the lookup uses the real file's path; relative_path then drops
  // the root, turning /etc/vantrel/splash.png into etc/vantrel/splash.png, the form of the
  // listing's keys.
  const fs::path real = fs::canonical(file, error);
  const auto copy = listing.find(real.relative_path().string());
  if (error || copy == listing.end()) {
    return "none";
  }
  // Equal sizes count as "same", so an edit that keeps the byte count goes unnoticed. A size that
  // cannot be read gives "other".
  return copy->second == fs::file_size(real, error) && !error ? "same" : "other";
}

// "bochs" for "usr/lib/modules/6.1.0-18-amd64/kernel/.../bochs.ko.xz";
// the kernel writes '-' in module names as '_'.
std::string ModuleName(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  // For "bochs.ko.xz" find gives 5, leaving "bochs". Without ".ko" it gives npos, and min keeps
  // the whole name.
  name.resize(std::min(name.size(), name.find(".ko")));
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

bool HoldsModule(const Listing& listing, const std::string& module) {
  return std::any_of(listing.begin(), listing.end(), [&module](const auto& entry) {
    // Asking for ".ko" first keeps a directory or other file that merely bears the module's name
    // from matching. The names must then be equal: "drm" does not match drm_kms_helper.ko.
    return entry.first.find(".ko") != std::string::npos && ModuleName(entry.first) == module;
  });
}

// Each display's driver module: "fb0" -> "bochs". Drivers built into the
// kernel have none and need nothing in the image.
std::map<std::string, std::string> DisplayModules() {
  std::map<std::string, std::string> modules;
  // A class directory that cannot be opened sets the error and yields an empty iteration, so the
  // other one is still read.
  for (const char* class_dir : {"/sys/class/graphics", "/sys/class/drm"}) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(class_dir, error)) {
      const std::string name = entry.path().filename().string();
      // rfind from position 0 tests for a prefix. "fb0" and "card0" pass, while "card0-HDMI-A-1",
      // a connector of a card, is left out by its '-'.
      if (name.rfind("fb", 0) != 0 && (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos)) {
        continue;
      }
      std::error_code link_error;
      // The link resolves to the module's own directory, whose last part is the module name.
      const fs::path module = fs::canonical(entry.path() / "device/driver/module", link_error);
      if (!link_error) {
        modules[name] = module.filename().string();
      }
    }
  }
  return modules;
}

// False when the image holds no picture: then its drivers do not matter.
bool ReportFiles(const std::string& image, const Listing& listing, std::vector<std::string>& lines) {
  const std::string picture = Compare(kPicture, listing);
  if (picture == "none") {
    lines.push_back(image + " holds no boot picture: it shows once the root file system is up" +
                    kRebuild);
    return false;
  }
  lines.push_back(image + (picture == "same" ? " holds the boot picture"
                                             : std::string(" holds another boot picture than ") +
                                                   kPicture + kRebuild));
  std::error_code error;
  // Asked separately because Compare answers "none" both when the file is missing here and when
  // only the image lacks it. Settings present here but absent from the image are therefore
  // reported as differing.
  const bool settings_here = fs::exists(kSettings, error);
  const std::string settings = Compare(kSettings, listing);
  if (settings_here && settings != "same") {
    lines.push_back(image + " holds other settings than " + kSettings + kRebuild);
  } else if (!settings_here && listing.count(fs::path(kSettings).relative_path().string()) > 0) {
    lines.push_back(image + " holds settings that " + kSettings + " no longer has" + kRebuild);
  }
  return true;
}

void ReportDrivers(const std::string& image, const Listing& listing, std::vector<std::string>& lines) {
  for (const auto& [display, module] : DisplayModules()) {
    const bool held = HoldsModule(listing, module);
    std::string line = image;
    line += held ? " holds the driver of " : " lacks the driver of ";
    line += display;
    line += " (";
    line += module;
    if (held) {
      line += ")";
    } else {
      // Either setting brings the driver in: the module by name, or every
      // display driver the kernel has (initramfs-tools' default).
      line += "): the picture waits for the root file system (add " + module +
              " to VANTREL_SPLASH_MODULES in " + kSettings +
              ", or set MODULES=most for initramfs-tools, then run update-initramfs -u)";
    }
    lines.push_back(line);
  }
}

}  // namespace

void AppendInitramfsReport(std::vector<std::string>& lines) {
  std::error_code error;
  utsname system{};
  if (!fs::exists(kPicture, error) || uname(&system) != 0) {
    return;
  }
  // Release "6.1.0-18-amd64" gives /boot/initrd.img-6.1.0-18-amd64, so images of other installed
  // kernels are not looked at.
  const std::string image = kImagePrefix + std::string(system.release);
  if (!fs::exists(image, error)) {
    lines.push_back("no initramfs " + image + ": the boot picture shows once the root file system is up");
    return;
  }
  std::string text;
  if (!ListImage(image, text)) {
    lines.push_back("cannot list " + image + " with " + kLister +
                    " (initramfs-tools): what it holds is unknown");
    return;
  }
  const Listing listing = ReadListing(text);
  if (ReportFiles(image, listing, lines)) {
    ReportDrivers(image, listing, lines);
  }
}
