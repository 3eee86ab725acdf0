#include <windows.h>

#include <climits>

#include "wide_path.h"

namespace {

// From this length on, a path works only in the extended form (the limit is
// MAX_PATH for a file, 12 less for a folder, which must leave room for an
// 8.3 name in it).
constexpr std::size_t kLongPath = MAX_PATH - 12;
constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::wstring_view kExtendedUnc = L"\\\\?\\UNC\\";
constexpr std::wstring_view kUncStart = L"\\\\";
constexpr std::wstring_view kDeviceStart = L"\\\\.\\";

bool Starts(const std::wstring& text, std::wstring_view start) {
  return text.compare(0, start.size(), start) == 0;
}

// `path` made full and extended: "\\?\C:\..." or "\\?\UNC\server\share\...".
// The system takes an extended path as it is, with no '/' turned into '\'
// and no "." or ".." resolved, so GetFullPathNameW does that first (a
// relative path is taken from the current folder). Names already extended
// and device names (\\.\pipe\...) stay as they are.
bool Extend(std::wstring& path) {
  if (Starts(path, kExtended) || Starts(path, kDeviceStart)) {
    return true;
  }
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return false;
  }
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) {
    return false;
  }
  full.resize(length);
  if (Starts(full, kExtended) || Starts(full, kDeviceStart)) {
    path = full;
  } else if (Starts(full, kUncStart)) {
    path = std::wstring(kExtendedUnc) + full.substr(kUncStart.size());
  } else {
    path = std::wstring(kExtended) + full;
  }
  return true;
}

}  // namespace

bool WidePath(std::string_view utf8, std::wstring& wide, std::size_t room) {
  wide.clear();
  if (utf8.empty()) {
    return true;
  }
  if (utf8.find('\0') != std::string_view::npos || utf8.size() > INT_MAX) {
    return false;
  }
  const int bytes = static_cast<int>(utf8.size());
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, nullptr, 0);
  if (units <= 0) {
    return false;
  }
  wide.resize(static_cast<std::size_t>(units));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, wide.data(), units) !=
      units) {
    return false;
  }
  return wide.size() + room < kLongPath || Extend(wide);
}
