// Trace lines on Windows: appended to a file, or written to a pipe without
// waiting for its reader.
#include <windows.h>

#include <string>
#include <string_view>

#include "trace.h"
#include "wide_path.h"

namespace {

// Where Windows names its pipes; any case.
constexpr std::wstring_view kPipeFolders[] = {L"\\\\.\\pipe\\", L"\\\\?\\pipe\\"};

bool NamesAPipe(const std::wstring& path) {
  for (const std::wstring_view folder : kPipeFolders) {
    if (path.size() > folder.size() &&
        CompareStringOrdinal(path.data(), static_cast<int>(folder.size()), folder.data(),
                             static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

}  // namespace

// A file is opened per line with append access only, so that each write
// goes to the end of the file and lines of concurrent calls and processes
// interleave whole, and each process holds no handle between calls; the
// other processes may read, write and delete it meanwhile. A pipe (whose
// append bit means something else) is opened for writing and put in
// no-wait mode first: a full pipe drops the line instead of holding the
// caller up, and a pipe with no free instance already fails the open.
void AppendTraceLine(const char* path, const std::string& line) {
  std::wstring wide;
  if (!WidePath(path, wide)) {
    return;
  }
  const bool pipe = NamesAPipe(wide);
  const HANDLE file =
      CreateFileW(wide.c_str(), (pipe ? FILE_WRITE_DATA : FILE_APPEND_DATA) | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  pipe ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD no_wait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  const bool writable = !pipe || SetNamedPipeHandleState(file, &no_wait, nullptr, nullptr) != FALSE;
  DWORD written = 0;
  if (writable &&
      WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) == FALSE) {
    // Dropped: tracing never changes what a call answers.
  }
  CloseHandle(file);
}
