// How the Windows decoder program loads the photo libraries' DLLs: as it
// loads FreeImage.dll, from its own folder (and Windows' own, for what they
// import), never the current folder nor PATH; and their functions by name.
// <windows.h> comes first, before FreeImage's header.
#pragma once

#include <windows.h>

inline HMODULE LoadBesideDecoder(const wchar_t* name) {
  return LoadLibraryExW(name, nullptr,
                        LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

template <typename Pointer>
bool Resolve(HMODULE library, const char* name, Pointer& function) {
  function = reinterpret_cast<Pointer>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return function != nullptr;
}
