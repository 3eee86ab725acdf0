// The four FreeImage calls that list its formats, found the way each system
// finds the library: on Windows FreeImage.dll from the program's own folder,
// on Linux Debian's libfreeimage linked at build time.
#pragma once

#include <FreeImage.h>

struct FormatCalls {
  int(DLL_CALLCONV *count)();
  const char *(DLL_CALLCONV *format)(FREE_IMAGE_FORMAT);
  const char *(DLL_CALLCONV *description)(FREE_IMAGE_FORMAT);
  const char *(DLL_CALLCONV *extensions)(FREE_IMAGE_FORMAT);
};

enum class LoadOutcome { Loaded, NoLibrary, MissingCall };

LoadOutcome LoadFormatCalls(FormatCalls &calls);
