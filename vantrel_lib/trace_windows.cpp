// Trace lines on Windows: appended to a file, or written to a pipe without
// waiting for its reader.
#include <windows.h>

#include <string>

#include "trace.h"
#include "wide_path.h"

// Opened per line with append access only, so that each write goes to the
// end of the file and lines of concurrent calls and processes interleave
// whole, and each process holds no handle between calls. The other
// processes may read, write and delete the file meanwhile. A pipe is put in
// no-wait mode first: a full pipe drops the line instead of holding the
// caller up, and a pipe with no reader already fails the open.
void AppendTraceLine(const char* path, const std::string& line) {
  std::wstring wide;
  if (!WidePath(path, wide)) {
    return;
  }
  const HANDLE file = CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD no_wait = PIPE_NOWAIT;
  const bool writable = GetFileType(file) != FILE_TYPE_PIPE ||
                        SetNamedPipeHandleState(file, &no_wait, nullptr, nullptr) != FALSE;
  DWORD written = 0;
  if (writable &&
      WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) == FALSE) {
    // Dropped: tracing never changes what a call answers.
  }
  CloseHandle(file);
}
