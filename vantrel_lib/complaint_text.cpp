/*
 * Makes text fit for a one-line message: a cut by byte count, then hex escapes for unprintable
 * bytes, chained in that order by ComplaintLine.
 */
#include "complaint_text.h"

namespace {
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7e;
constexpr const char* kOmitted = "...";
}  // namespace

std::string Excerpt(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) {
    return std::string(text);
  }
  return std::string(text.substr(0, bytes)) + kOmitted;
}

std::string QuotedExcerpt(std::string_view text) { return "\"" + Excerpt(text) + "\""; }

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string printable;
  printable.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, 0xe9 would otherwise be negative and index before kHex.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstPrintable && byte <= kLastPrintable) {
      printable += c;
    } else {
      printable += "\\x";
      printable += kHex[byte >> 4U];
      printable += kHex[byte & 0xfU];
    }
  }
  return printable;
}

std::string ComplaintLine(std::string_view prefix, std::string_view message) {
  // Cutting first keeps each \xNN whole: 1000 newlines become 4000 bytes. The prefix goes in
  // unescaped.
  return std::string(prefix) + Printable(Excerpt(message, kComplaintBytes)) + "\n";
}
