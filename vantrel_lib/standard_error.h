// The library's only way to speak: its complaint lines, written on the
// caller's standard error.
#pragma once

#include <initializer_list>
#include <string_view>

// Writes `pieces` one after the other as one write where the system allows,
// so that lines of concurrent calls do not mix. Allocates nothing, so that
// it can say that memory has run out; a failed write is dropped, there
// being nowhere left to report to.
void WriteStandardError(std::initializer_list<std::string_view> pieces) noexcept;
