/*
 * Parses the setting in three nested splits: the text at ';' into entries, an entry at ',' into a
 * KIND:TARGET head and options, and an option at '=' into name and value. ReadDisplayList hands
 * each entry to ReadEntry, which settles kind and target before it passes options to ReadOption,
 * because the option checks look at entry.kind. ReadOption finds the name in kOptions and calls
 * that row's reader. A failure at any level returns false with the cause in problem; the top level
 * then names the entry and empties the result, so one bad entry discards the whole list.
 */
#include "display_list.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "complaint_text.h"

namespace {

constexpr char kEntrySeparator = ';';
constexpr char kOptionSeparator = ',';
constexpr char kKindSeparator = ':';
constexpr char kValueSeparator = '=';
// Kinds are compared by address later on (only_for against entry.kind), so the table points at the
// global objects and holds no copies.
const DisplayKind* const kKinds[] = {&kPngDisplayKind, &kRawDisplayKind, &kFramebufferDisplayKind,
                                     &kDrmDisplayKind};

// Matches the whole name, case included: "DRM" does not find "drm". Null tells ReadEntry that the
// kind is unknown.
const DisplayKind* FindKind(std::string_view name) {
  const auto* const found =
      std::find_if(std::begin(kKinds), std::end(kKinds),
                   [&](const DisplayKind* kind) { return name == kind->name; });
  return found == std::end(kKinds) ? nullptr : *found;
}

// Every field between separators, empty ones included ("a," gives "a", "").
std::vector<std::string_view> Split(std::string_view text, char separator) {
  // The fields are views into text, so they are valid only as long as the characters behind it.
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    fields.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      return fields;
    }
    // After a trailing separator start equals text.size(); find then gives npos and substr an
    // empty last field, which ends the loop.
    start = end + 1;
  }
}

// A decimal 32-bit number and nothing else: no sign but '-', no spaces.
bool ReadInt32(std::string_view text, std::int32_t& value) {
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Both tests are needed: "12x" parses as 12 without an error but stops at the x, while
  // 2147483648 is read to the end and reported as out of range.
  return error == std::errc() && stop == end;
}

bool ReadRotation(std::string_view value, DisplayEntry& entry, std::string& problem) {
  const std::optional<Rotation> rotation = ParseRotation(value);
  // Tested before the value, so a kind that does not turn is refused for rotate= itself, whatever
  // was written after it.
  if (!entry.kind->turns) {
    // raw: keeps the bytes by design, the only kind that does not turn.
    problem = std::string(entry.kind->name) +
              ": displays keep the frame's bytes as handed over and take no rotate=";
  } else if (!rotation) {
    problem = "rotate= needs 0, 90, 180 or 270, not " + QuotedExcerpt(value);
  } else {
    entry.rotation = *rotation;
    return true;
  }
  return false;
}

bool ReadOpen(std::string_view value, DisplayEntry& entry, std::string& problem) {
  // A refused text such as "12x" may already have changed open_answer; that has no effect, since
  // ReadDisplayList drops the entry on failure.
  if (ReadInt32(value, entry.open_answer)) {
    return true;
  }
  problem = "open= needs a decimal 32-bit number, not " + QuotedExcerpt(value);
  return false;
}

bool ReadConnector(std::string_view value, DisplayEntry& entry, std::string& problem) {
  // An empty connector in an entry means that none was named, so "connector=" must not pass for a
  // choice.
  if (value.empty()) {
    problem = "connector= needs a connector name";
    return false;
  }
  entry.connector = std::string(value);
  return true;
}

// The options an entry may carry, and the one kind each is for (null: any,
// though the reader may refuse a kind itself, as rotate= does one that does
// not turn). Each may be given once.
// (cppcheck misses the reads of the members through the table's search.)
struct OptionRule {
  std::string_view name;
  // cppcheck-suppress unusedStructMember
  const DisplayKind* only_for;
  // cppcheck-suppress unusedStructMember
  bool (*read)(std::string_view value, DisplayEntry& entry, std::string& problem);
};

const OptionRule kOptions[] = {
    {"open", nullptr, ReadOpen},
    {"rotate", nullptr, ReadRotation},
    {"connector", &kDrmDisplayKind, ReadConnector},
};

bool ReadOption(std::string_view option, std::vector<std::string_view>& seen, DisplayEntry& entry,
                std::string& problem) {
  const std::size_t equals = option.find(kValueSeparator);
  // Without '=' equals is npos and the name is the whole option, so a bare "rotate" is still
  // recognised and reported as having no value.
  const std::string_view name = option.substr(0, equals);
  const auto* const rule = std::find_if(std::begin(kOptions), std::end(kOptions),
                                        [&](const OptionRule& r) { return r.name == name; });
  // The order matters: the table's end is ruled out before rule is dereferenced, and the '=' is
  // known to exist before equals + 1 is used.
  if (option.empty()) {
    problem = "empty option";
  } else if (rule == std::end(kOptions)) {
    problem = "unknown option " + QuotedExcerpt(name);
  } else if (rule->only_for != nullptr && rule->only_for != entry.kind) {
    problem =
        "option " + QuotedExcerpt(name) + " is only for " + rule->only_for->name + ": displays";
  } else if (equals == std::string_view::npos) {
    problem = "option " + QuotedExcerpt(name) + " has no value";
  } else if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
    problem = "option " + QuotedExcerpt(name) + " is given twice";
  } else if (rule->read(option.substr(equals + 1), entry, problem)) {
    seen.push_back(name);
    return true;
  }
  return false;
}

bool ReadEntry(std::string_view written, DisplayEntry& entry, std::string& problem) {
  const std::vector<std::string_view> fields = Split(written, kOptionSeparator);
  // Split returns at least one field even for empty text, so front() is valid.
  const std::string_view head = fields.front();
  const std::size_t colon = head.find(kKindSeparator);
  if (colon == std::string_view::npos) {
    problem = "no ':' between kind and target";
    return false;
  }
  entry.kind = FindKind(head.substr(0, colon));
  // Only the first ':' separates, so "drm:a:b" has the target "a:b". A target cannot contain ','
  // or ';', as those were split off before.
  entry.target = std::string(head.substr(colon + 1));
  if (entry.kind == nullptr) {
    problem = "unknown kind " + QuotedExcerpt(head.substr(0, colon));
    return false;
  }
  if (entry.target.empty()) {
    problem = "empty target";
    return false;
  }
  // Starts empty for each entry, so two entries may both carry rotate= while one entry may not
  // repeat it.
  std::vector<std::string_view> seen;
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
    // A skipped entry uses up no display number: of three fields with an empty middle one, the
    // last becomes display 1.
    if (written.empty()) {
      continue;
    }
    DisplayEntry entry;
    if (!ReadEntry(written, entry, problem)) {
      problem.insert(0, "entry " + QuotedExcerpt(written) + ": ");
      displays.clear();
      return ListOutcome::Malformed;
    }
    displays.push_back(std::move(entry));
  }
  return ListOutcome::Read;
}
