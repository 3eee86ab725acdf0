#include "display_list.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

namespace {

constexpr char kEntrySeparator = ';';
constexpr char kOptionSeparator = ',';
constexpr char kKindSeparator = ':';
constexpr char kValueSeparator = '=';
constexpr std::string_view kOpenOption = "open";
constexpr std::string_view kRotateOption = "rotate";

const DisplayKind* const kKinds[] = {&kPngDisplayKind, &kRawDisplayKind, &kFramebufferDisplayKind};

const DisplayKind* FindKind(std::string_view name) {
  const auto* const found =
      std::find_if(std::begin(kKinds), std::end(kKinds),
                   [&](const DisplayKind* kind) { return name == kind->name; });
  return found == std::end(kKinds) ? nullptr : *found;
}

// Every field between separators, empty ones included ("a," gives "a", "").
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    fields.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      return fields;
    }
    start = end + 1;
  }
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A decimal 32-bit number and nothing else: no sign but '-', no spaces.
bool ReadInt32(std::string_view text, std::int32_t& value) {
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

// Which options an entry has given; each may be given once.
struct OptionsSeen {
  bool open = false;
  bool rotate = false;
};

bool ReadRotation(std::string_view value, DisplayEntry& entry, std::string& problem) {
  const std::optional<Rotation> rotation = ParseRotation(value);
  if (!entry.kind->turns) {
    problem = std::string(entry.kind->name) +
              ": displays keep the frame's bytes as handed over and take no rotate=";
  } else if (!rotation) {
    problem = "rotate= needs 0, 90, 180 or 270, not " + Quoted(value);
  } else {
    entry.rotation = *rotation;
    return true;
  }
  return false;
}

bool ReadValue(std::string_view name, std::string_view value, DisplayEntry& entry,
               std::string& problem) {
  if (name == kRotateOption) {
    return ReadRotation(value, entry, problem);
  }
  if (!ReadInt32(value, entry.open_answer)) {
    problem = "open= needs a decimal 32-bit number, not " + Quoted(value);
    return false;
  }
  return true;
}

bool ReadOption(std::string_view option, OptionsSeen& seen, DisplayEntry& entry,
                std::string& problem) {
  const std::size_t equals = option.find(kValueSeparator);
  const std::string_view name = option.substr(0, equals);
  bool* const given = name == kOpenOption     ? &seen.open
                      : name == kRotateOption ? &seen.rotate
                                              : nullptr;
  if (option.empty()) {
    problem = "empty option";
  } else if (given == nullptr) {
    problem = "unknown option " + Quoted(name);
  } else if (equals == std::string_view::npos) {
    problem = "option " + Quoted(name) + " has no value";
  } else if (*given) {
    problem = "option " + Quoted(name) + " is given twice";
  } else {
    *given = true;
    return ReadValue(name, option.substr(equals + 1), entry, problem);
  }
  return false;
}

bool ReadEntry(std::string_view written, DisplayEntry& entry, std::string& problem) {
  const std::vector<std::string_view> fields = Split(written, kOptionSeparator);
  const std::string_view head = fields.front();
  const std::size_t colon = head.find(kKindSeparator);
  if (colon == std::string_view::npos) {
    problem = "no ':' between kind and target";
    return false;
  }
  entry.kind = FindKind(head.substr(0, colon));
  entry.target = std::string(head.substr(colon + 1));
  if (entry.kind == nullptr) {
    problem = "unknown kind " + Quoted(head.substr(0, colon));
    return false;
  }
  if (entry.target.empty()) {
    problem = "empty target";
    return false;
  }
  OptionsSeen seen;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    if (!ReadOption(fields[i], seen, entry, problem)) {
      return false;
    }
  }
  return true;
}

}  // namespace

ListOutcome ReadDisplayList(std::string_view text, std::vector<DisplayEntry>& displays,
                            std::string& problem) {
  displays.clear();
  for (const std::string_view written : Split(text, kEntrySeparator)) {
    if (written.empty()) {
      continue;
    }
    DisplayEntry entry;
    if (!ReadEntry(written, entry, problem)) {
      problem.insert(0, "entry " + Quoted(written) + ": ");
      displays.clear();
      return ListOutcome::Malformed;
    }
    displays.push_back(std::move(entry));
  }
  return ListOutcome::Read;
}
