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

// A byte far past the end of any trace, locked around each line's write as
// the one lock of every writer of the file. Appending is one write at the
// file's end on Windows, but Wine finds the end apart from the write, and
// there lines of concurrent writers overwrote each other (measured).
constexpr DWORD kLockOffsetHigh = 0x7fff'ffff;
constexpr DWORD kLockBytes = 1;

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

// Writes `line` to the end of `file`, holding the writers' lock; a lock that
// cannot be had does not keep the line back.
void AppendLocked(HANDLE file, const std::string& line) {
  OVERLAPPED lock_byte = {};
  lock_byte.OffsetHigh = kLockOffsetHigh;
  const bool locked =
      LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, kLockBytes, 0, &lock_byte) != FALSE;
  DWORD written = 0;
  if (WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) == FALSE) {
    // Dropped: tracing never changes what a call answers.
  }
  if (locked) {
    UnlockFileEx(file, 0, kLockBytes, 0, &lock_byte);
  }
}

}  // namespace

// A file is opened per line for appending only (and reading, which the
// lock needs), so that each write goes to the end of the file and lines of
// concurrent calls and processes stay whole, and each process holds no
// handle between calls; the other processes may read, write and delete it
// meanwhile. A pipe (whose append bit means something else) is opened for
// writing and put in no-wait mode first: a full pipe drops the line instead
// of holding the caller up, and a pipe with no free instance already fails
// the open.
void AppendTraceLine(const char* path, const std::string& line) {
  std::wstring wide;
  if (!WidePath(path, wide)) {
    return;
  }
  const bool pipe = NamesAPipe(wide);
  const DWORD access = pipe ? FILE_WRITE_DATA : FILE_APPEND_DATA | FILE_READ_DATA;
  const HANDLE file = CreateFileW(
      wide.c_str(), access | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, pipe ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD no_wait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  if (!pipe) {
    AppendLocked(file, line);
  } else if (SetNamedPipeHandleState(file, &no_wait, nullptr, nullptr) != FALSE) {
    DWORD written = 0;
    if (WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) == FALSE) {
      // Dropped: tracing never changes what a call answers.
    }
  }
  CloseHandle(file);
}
