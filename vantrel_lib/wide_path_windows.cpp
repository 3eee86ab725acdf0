#include <windows.h>

#include "wide_path.h"

bool WidePath(std::string_view utf8, std::wstring& wide) {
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
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, wide.data(),
                             units) == units;
}
