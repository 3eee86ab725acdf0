// Fuzz target: the device library's reading of VANTREL_DISPLAYS, on any
// text. Besides never crashing, a list that reads must read back the same
// when written out again, and empty entries around it change nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "complaint_text.h"
#include "display_list.h"
#include "fuzz_check.h"

namespace {

struct Reading {
  ListOutcome outcome;
  std::vector<DisplayEntry> displays;
  std::string problem;
};

Reading Read(std::string_view text) {
  Reading reading{ListOutcome::Malformed, {}, {}};
  reading.outcome = ReadDisplayList(text, reading.displays, reading.problem);
  return reading;
}

bool SameDisplays(const std::vector<DisplayEntry>& a, const std::vector<DisplayEntry>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].target != b[i].target ||
        a[i].open_answer != b[i].open_answer) {
      return false;
    }
  }
  return true;
}

// The list in the setting's own syntax, every option spelled out.
std::string WrittenOut(const std::vector<DisplayEntry>& displays) {
  std::string text;
  for (const DisplayEntry& entry : displays) {
    text += std::string(text.empty() ? "" : ";") + entry.kind->name + ":" + entry.target +
            ",open=" + std::to_string(entry.open_answer);
  }
  return text;
}

void CheckRead(const Reading& reading) {
  for (const DisplayEntry& entry : reading.displays) {
    FuzzCheck(entry.kind != nullptr, "a display read without a kind");
    FuzzCheck(!entry.target.empty(), "a display read with an empty target");
    FuzzCheck(entry.target.find_first_of(",;") == std::string::npos,
              "a display read with a target holding ',' or ';'");
  }
  const Reading again = Read(WrittenOut(reading.displays));
  FuzzCheck(again.outcome == ListOutcome::Read, "a list written out from a reading is malformed");
  FuzzCheck(SameDisplays(again.displays, reading.displays),
            "a list written out from a reading reads back differently");
}

void CheckMalformed(const Reading& reading) {
  FuzzCheck(reading.displays.empty(), "a malformed list leaves displays behind");
  FuzzCheck(reading.problem.rfind("entry \"", 0) == 0,
            "a malformed list's problem does not name the entry");
  // It quotes at most two excerpts (the entry and a part of it) and a few
  // words, however long the setting.
  FuzzCheck(reading.problem.size() <= 3 * kQuotedBytes,
            "a malformed list's problem is longer than its excerpts allow");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Reading reading = Read(text);
  if (reading.outcome == ListOutcome::Read) {
    CheckRead(reading);
  } else {
    FuzzCheck(reading.outcome == ListOutcome::Malformed, "an outcome outside the enumeration");
    CheckMalformed(reading);
  }
  const Reading padded = Read(";" + text + ";;");
  FuzzCheck(padded.outcome == reading.outcome && SameDisplays(padded.displays, reading.displays),
            "empty entries around a list change what it reads as");
  return 0;
}
