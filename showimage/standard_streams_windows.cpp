// On Windows a standard handle can be missing (NULL, or a handle that names
// nothing) when the caller started the tool without one. The C runtime then
// leaves its descriptor free, and the next file the run opens (the
// library's trace, say) would take it and receive the tool's output.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "standard_streams.h"

namespace {

constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
constexpr int kNullDeviceFlags = _O_RDWR | _O_BINARY;

bool NamesAFile(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

bool IsOpen(int fd, DWORD which) {
  const std::intptr_t crt_handle = _get_osfhandle(fd);
  return crt_handle != -1 && crt_handle != -2 &&
         NamesAFile(reinterpret_cast<HANDLE>(crt_handle)) && NamesAFile(GetStdHandle(which));
}

// The null device as descriptor `fd`, and as the process's standard handle
// for what reads or writes it without the C runtime.
bool PutNullDevice(int fd, DWORD which) {
  const int null_fd = _open("NUL", kNullDeviceFlags);
  if (null_fd < 0) {
    return false;
  }
  const bool placed = null_fd == fd || _dup2(null_fd, fd) == 0;
  if (null_fd != fd) {
    _close(null_fd);
  }
  return placed && SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != 0;
}

}  // namespace

bool OpenStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    const DWORD which = kStandardHandles[fd];
    if (!IsOpen(fd, which) && !PutNullDevice(fd, which)) {
      return false;
    }
  }
  return true;
}
