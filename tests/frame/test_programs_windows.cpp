/*
 * Swaps the file name in the running executable's own path for another.
 */
#include "test_programs_windows.h"

#include <windows.h>

std::wstring ProgramBesideThisOne(const wchar_t* name) {
  std::wstring path(MAX_PATH * 4, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  // Without a separator, npos + 1 wraps to 0, leaving `name` alone.
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}
