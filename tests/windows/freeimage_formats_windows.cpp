// FreeImage.dll from the program's own folder only, as the decoder loads it:
// never from the current folder or PATH.

// windows.h first: FreeImage.h defines _WINDOWS_ with its own Windows
// types, after which windows.h would declare nothing.
#include <windows.h>

#include "freeimage_formats.h"

namespace {

// GetProcAddress answers a generic pointer; void (*)() converts to any
// function pointer type without a cast-function-type warning.
template <typename Call>
bool Find(HMODULE library, const char *name, Call &call) {
  const FARPROC found = GetProcAddress(library, name);
  call = reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found));
  return found != nullptr;
}

}  // namespace

LoadOutcome LoadFreeImageCalls(FreeImageCalls &calls) {
  const HMODULE library =
      LoadLibraryExW(L"FreeImage.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) {
    return LoadOutcome::NoLibrary;
  }
  const bool all = Find(library, "FreeImage_GetFIFCount", calls.count) &&
                   Find(library, "FreeImage_GetFormatFromFIF", calls.format) &&
                   Find(library, "FreeImage_GetFIFDescription", calls.description) &&
                   Find(library, "FreeImage_GetFIFExtensionList", calls.extensions) &&
                   Find(library, "FreeImage_GetFileType", calls.file_type) &&
                   Find(library, "FreeImage_Load", calls.load) &&
                   Find(library, "FreeImage_ConvertTo16Bits565", calls.to_565) &&
                   Find(library, "FreeImage_GetWidth", calls.width) &&
                   Find(library, "FreeImage_GetHeight", calls.height) &&
                   Find(library, "FreeImage_GetPitch", calls.pitch) &&
                   Find(library, "FreeImage_GetBits", calls.bits) &&
                   Find(library, "FreeImage_Unload", calls.unload);
  return all ? LoadOutcome::Loaded : LoadOutcome::MissingCall;
}
