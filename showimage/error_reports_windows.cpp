#include <windows.h>

#include "error_reports.h"

namespace {
// No "insert a disk" box, no crash box, no "file not found" box. The
// decoder inherits the mode, so its crash or a missing FreeImage.dll is
// answered by its exit code. The tool's own link of the device library is
// resolved before this runs, as every program's imports are.
constexpr UINT kQuietErrorMode =
    SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
}  // namespace

void QuietErrorReports() { SetErrorMode(kQuietErrorMode); }
