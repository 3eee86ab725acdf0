// On Windows a standard handle can be missing (none, or one that names
// nothing) when the caller started the tool without it. The C runtime then
// gives its descriptor the handle -2 and binds its stream to descriptor -2,
// so every write to it fails: the run's output would be lost and the run
// end with status 1. So the null device is put on the descriptor, the
// process's standard handle (for what writes there without the runtime,
// such as the library's complaints) and the stream.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "standard_streams.h"

namespace {

struct StandardStream {
  int fd;
  DWORD which;  // the process's standard handle
};

constexpr StandardStream kStandardStreams[] = {
    {0, STD_INPUT_HANDLE}, {1, STD_OUTPUT_HANDLE}, {2, STD_ERROR_HANDLE}};
constexpr char kNullDevice[] = "NUL";

std::FILE* StreamOf(int fd) {
  switch (fd) {
    case 0:
      return stdin;
    case 1:
      return stdout;
    default:
      return stderr;
  }
}

bool NamesAFile(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

bool IsOpen(const StandardStream& standard) {
  return _fileno(StreamOf(standard.fd)) == standard.fd &&
         NamesAFile(reinterpret_cast<HANDLE>(_get_osfhandle(standard.fd))) &&
         NamesAFile(GetStdHandle(standard.which));
}

// The null device as the stream, its descriptor and the standard handle.
bool PutNullDevice(const StandardStream& standard) {
  const int null_fd = _open(kNullDevice, _O_RDWR);
  if (null_fd < 0) {
    return false;
  }
  const bool placed = _dup2(null_fd, standard.fd) == 0;
  _close(null_fd);
  if (!placed) {
    return false;
  }
  // freopen would do, but refuses a stream of descriptor -2 under Wine;
  // the stream's own record of its descriptor is public in msvcrt's FILE.
  StreamOf(standard.fd)->_file = standard.fd;
  return SetStdHandle(standard.which, reinterpret_cast<HANDLE>(_get_osfhandle(standard.fd))) != 0;
}

}  // namespace

bool OpenStandardDescriptors() {
  for (const StandardStream& standard : kStandardStreams) {
    if (!IsOpen(standard) && !PutNullDevice(standard)) {
      return false;
    }
  }
  return true;
}
