#include "complaint_text.h"

namespace {
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7e;
constexpr const char* kOmitted = "...";
}  // namespace

std::string Excerpt(std::string_view text) {
  if (text.size() <= kQuotedBytes) {
    return std::string(text);
  }
  return std::string(text.substr(0, kQuotedBytes)) + kOmitted;
}

std::string QuotedExcerpt(std::string_view text) { return "\"" + Excerpt(text) + "\""; }

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string printable;
  printable.reserve(text.size());
  for (const char c : text) {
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
