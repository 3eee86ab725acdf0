#include "prepared_output.h"

#include <vector>

#include "file_replace.h"
#include "png_encode.h"

namespace {

// A file kept and passed around, unlike the display's drawn pictures: worth
// zlib's fastest compression with row filters (see bench/bench_prepare.sh).
constexpr PngSettings kPreparedPngSettings = {Z_BEST_SPEED, Z_DEFAULT_STRATEGY, PNG_ALL_FILTERS};

}  // namespace

bool WritePreparedPng(const std::string& path, const std::uint8_t* frame, std::string& reason) {
  std::vector<std::uint8_t> png;
  if (!EncodeFramePng(frame, Rotation::Deg0, kPreparedPngSettings, png, reason)) {
    return false;
  }
  return ReplaceFileContents(path, png.data(), png.size(), reason);
}
