// Paths on Windows: the library takes the caller's narrow strings as UTF-8
// (the tool selects the UTF-8 code page, so its narrow strings are UTF-8)
// and hands the system wide ones, which name any file.
#pragma once

#include <string>
#include <string_view>

// `utf8` as UTF-16; false for text that is not UTF-8 (or holds a NUL).
bool WidePath(std::string_view utf8, std::wstring& wide);
