// Written through the C runtime's descriptor 2, not the console handle: in
// the text mode every console program's standard error has, the runtime
// ends each line with CR LF, as it does the tool's own lines.
#include <io.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "standard_error.h"

namespace {

constexpr int kStandardError = 2;
// Room for the longest complaint line (its message made printable can take
// four bytes a byte); a longer text goes out in more than one write.
constexpr std::size_t kLineRoom = 8192;

void WriteOut(const char* data, std::size_t size) {
  if (size > 0 && _write(kStandardError, data, static_cast<unsigned>(size)) < 0) {
    // Nowhere left to report to.
  }
}

}  // namespace

void WriteStandardError(std::initializer_list<std::string_view> pieces) noexcept {
  char line[kLineRoom];
  std::size_t used = 0;
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      if (used == sizeof line) {
        WriteOut(line, used);
        used = 0;
      }
      const std::size_t taken = std::min(piece.size(), sizeof line - used);
      std::memcpy(line + used, piece.data(), taken);
      used += taken;
      piece.remove_prefix(taken);
    }
  }
  WriteOut(line, used);
}
