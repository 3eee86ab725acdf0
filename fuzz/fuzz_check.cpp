#include "fuzz_check.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Taken before main, so before libFuzzer may close descriptor 2.
const int kReportFd = dup(STDERR_FILENO);

}  // namespace

void FuzzCheck(bool ok, const char* what) {
  if (ok) {
    return;
  }
  const int fd = kReportFd >= 0 ? kReportFd : STDERR_FILENO;
  const char prefix[] = "fuzz check failed: ";
  if (write(fd, prefix, sizeof prefix - 1) < 0 || write(fd, what, std::strlen(what)) < 0 ||
      write(fd, "\n", 1) < 0) {
    // The abort below is the report that counts.
  }
  std::abort();
}

bool AtEnd(const ByteReader& reader) { return reader.at >= reader.size; }

std::uint8_t TakeByte(ByteReader& reader) { return AtEnd(reader) ? 0 : reader.data[reader.at++]; }

std::int32_t TakeInt32(ByteReader& reader) {
  std::uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    value |= std::uint32_t{TakeByte(reader)} << shift;
  }
  return static_cast<std::int32_t>(value);
}
