#include "prepared_output.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "file_replace.h"
#include "png_encode.h"

namespace {

// A file kept and passed around, unlike the display's drawn pictures: worth
// zlib's fastest compression with row filters (see bench/bench_prepare.sh).
constexpr PngSettings kPreparedPngSettings = {Z_BEST_SPEED, Z_DEFAULT_STRATEGY, PNG_ALL_FILTERS};

// Renaming onto a device, a FIFO or a socket would put a file in its
// place (for root, /dev/fb0 or /dev/null); a symlink is replaced as the
// png: display replaces it, its target left alone.
bool MayReplace(const std::string& path, std::string& reason) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status) ||
      std::filesystem::is_symlink(status)) {
    return true;
  }
  reason = std::filesystem::is_directory(status) ? "it is a directory" : "it is not a regular file";
  return false;
}

}  // namespace

bool WritePreparedPng(const std::string& path, const std::uint8_t* frame, std::string& reason) {
  if (!MayReplace(path, reason)) {
    return false;
  }
  std::vector<std::uint8_t> png;
  if (!EncodeFramePng(frame, Rotation::Deg0, kPreparedPngSettings, png, reason)) {
    return false;
  }
  return ReplaceFileContents(path, png.data(), png.size(), reason);
}
