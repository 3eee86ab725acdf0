// The text of the library's complaint lines: whatever a setting holds, a
// line stays one line of bounded length with nothing a terminal acts on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How many bytes of a setting's entry a complaint quotes.
constexpr std::size_t kQuotedBytes = 200;
// How many bytes of a message a complaint line holds at most: a bound for
// reasons that quote the setting in words of their own.
constexpr std::size_t kComplaintBytes = 1000;

// The first `bytes` bytes of `text`, followed by "..." when it is longer.
std::string Excerpt(std::string_view text, std::size_t bytes = kQuotedBytes);

// `text` in double quotes, shortened as Excerpt does.
std::string QuotedExcerpt(std::string_view text);

// `text` with every byte outside printable ASCII (0x20 to 0x7e) written as
// \xNN in lower-case hex.
std::string Printable(std::string_view text);

// The line a complaint is written as: `prefix`, then `message` cut to
// kComplaintBytes and made printable, then a line end.
std::string ComplaintLine(std::string_view prefix, std::string_view message);
