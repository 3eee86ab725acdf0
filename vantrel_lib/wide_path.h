// Paths on Windows: the library takes the caller's narrow strings as UTF-8
// (the tool selects the UTF-8 code page, so its narrow strings are UTF-8)
// and hands the system wide ones, which name any file.
#pragma once

#include <string>
#include <string_view>

// `utf8` as UTF-16; false for text that is not UTF-8 (or holds a NUL). A
// path too long for the system's usual limit (MAX_PATH), once `room` more
// characters are put after it, comes back full and in the extended form
// ("\\?\C:\..."), which has no such limit; a shorter one as written.
bool WidePath(std::string_view utf8, std::wstring& wide, std::size_t room = 0);
