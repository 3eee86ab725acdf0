#include <sys/uio.h>
#include <unistd.h>

#include <cstddef>

#include "standard_error.h"

namespace {
// More pieces than any line of the library has.
constexpr std::size_t kMostPieces = 8;
}  // namespace

void WriteStandardError(std::initializer_list<std::string_view> pieces) noexcept {
  iovec parts[kMostPieces];
  int count = 0;
  for (const std::string_view piece : pieces) {
    if (count == static_cast<int>(kMostPieces)) {
      break;
    }
    parts[count++] = {const_cast<char*>(piece.data()), piece.size()};
  }
  if (writev(STDERR_FILENO, parts, count) < 0) {
    // Nowhere left to report to.
  }
}
