// The call trace: one line a call, appended to the file VANTREL_TRACE names.
#include "trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {
constexpr const char* kTraceSetting = "VANTREL_TRACE";
}  // namespace

std::string TracedAddress(const void* address, const char* name) {
  return address == nullptr ? "NULL" : name;
}

void TraceCall(const char* function, std::initializer_list<std::string> arguments,
               std::int32_t result) {
  const char* const path = std::getenv(kTraceSetting);
  if (path == nullptr || *path == '\0') {
    return;
  }
  std::string line = function;
  line += '(';
  for (const std::string& argument : arguments) {
    line += (line.back() == '(' ? "" : ", ") + argument;
  }
  line += ") = " + std::to_string(result) + "\n";
  // Opened per line with O_APPEND and written in one write, so that lines of
  // concurrent calls or processes interleave whole.
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    return;
  }
  if (write(fd, line.data(), line.size()) < 0) {
    // Dropped: tracing never changes what a call answers.
  }
  close(fd);
}
