#include "prepared_output.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "file_replace.h"
#include "png_encode.h"

namespace {

// A file kept and passed around, unlike the display's drawn pictures, so
// worth compressing. A dithered picture is noise to zlib's matcher: of the
// settings tried on a photo and a 480 x 272 picture, run-length matching
// over the left-neighbour filter was both the smallest (106 and 138 KB,
// against 392 KB stored) and the cheapest (41 M instructions, against 89 M
// for the fastest level with adaptive filters).
constexpr PngSettings kPreparedPngSettings = {Z_BEST_SPEED, Z_RLE, PNG_FILTER_SUB};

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
