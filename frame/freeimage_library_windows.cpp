#include <windows.h>

#include "freeimage_library.h"

namespace {
constexpr const wchar_t* kFreeImageLibraryName = L"FreeImage.dll";
// Only the folder of the program that loads it (and Windows' own folder, for
// what FreeImage itself imports): never the current folder nor PATH, so the
// copy beside the decoder is the one used, whichever build it is.
constexpr DWORD kFreeImageSearch = LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                   LOAD_LIBRARY_SEARCH_SYSTEM32;
}  // namespace

void* OpenFreeImageLibrary() {
  return LoadLibraryExW(kFreeImageLibraryName, nullptr, kFreeImageSearch);
}

void* FindFreeImageFunction(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// The Windows library carries its codecs inside, with no console handlers
// of their own.
bool QuietFreeImageCodecs(void* /*library*/) { return true; }
