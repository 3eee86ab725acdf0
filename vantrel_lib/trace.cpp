// The call trace: one line a call, appended to the file VANTREL_TRACE names.
#include "trace.h"

#include <cerrno>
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
  const int caller_errno = errno;  // the caller may look at it after the call
  AppendTraceLine(path, line);
  errno = caller_errno;
}
