// The seven functions of the device library. Each checks the caller's record
// against the library's own table, does its work on the display's slot
// under one lock, prints the one line a failure of the display deserves and
// traces the call. Nothing below this file prints.
#include "vantrel_lib.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "display_kind.h"
#include "display_list.h"
#include "display_survey.h"
#include "library_answer.h"
#include "trace.h"

namespace {

// Answers are those of library_answer.h. A refusal is silent (but for a
// malformed display list): it is the caller's doing, and the trace shows it.
constexpr std::int32_t kOpenMode = 0;  // the only mode: open for drawing
constexpr std::int32_t kAddress = 0;   // the only address a display has

constexpr const char* kDisplaysSetting = "VANTREL_DISPLAYS";
constexpr const char* kMessagePrefix = "VANTREL_lib: ";

// What the library keeps in the caller's storage: no pointer, only numbers
// it checks against its own table, so that a forged, stale or copied-over
// record is recognised instead of followed.
struct DisplayRecord {
  std::uint32_t tag;
  std::uint32_t slot;
  std::uint32_t generation;
};
static_assert(sizeof(DisplayRecord) <= kDisplayConfigurationBytes);
static_assert(alignof(DisplayRecord) <= 4);
constexpr std::uint32_t kRecordTag = 0x5654'4c52;
constexpr std::uint32_t kClearedTag = 0;

enum class Phase { Free, Configured, Open };

struct Slot {
  Phase phase = Phase::Free;
  std::uint32_t generation = 0;
  std::int32_t index = 0;
  DisplayState display;
};

constexpr std::uint32_t kSlotCount = 16;

struct Table {
  std::mutex lock;
  Slot slots[kSlotCount];
  std::uint32_t last_generation = 0;
};

// Never destroyed, so that a caller's own exit-time code can still close.
Table& TheTable() {
  static Table* const table = new Table;
  return *table;
}

// Keeps a message on one line whatever the setting held.
std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
  return text;
}

void Complain(const std::string& message) {
  const std::string line = kMessagePrefix + OneLine(message) + "\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nowhere left to report to.
  }
}

void ComplainAbout(const Slot& slot, const std::string& reason) {
  const DisplayEntry& entry = slot.display.entry;
  Complain("display " + std::to_string(slot.index) + " (" + entry.kind->name + ":" + entry.target +
           "): " + reason);
}

// The displays offered now. False for a malformed setting, after saying so.
bool OfferedDisplays(std::vector<DisplayEntry>& displays) {
  const char* const setting = std::getenv(kDisplaysSetting);
  if (setting == nullptr) {
    displays = ScanDefaultDisplays();
    return true;
  }
  std::string problem;
  if (ReadDisplayList(setting, displays, problem) == ListOutcome::Malformed) {
    Complain(std::string("cannot read ") + kDisplaysSetting + ": " + problem);
    return false;
  }
  return true;
}

// The live slot a record names, or null for anything else.
Slot* FindSlot(Table& table, const void* config) {
  if (config == nullptr) {
    return nullptr;
  }
  DisplayRecord record;
  std::memcpy(&record, config, sizeof record);
  if (record.tag != kRecordTag || record.slot >= kSlotCount) {
    return nullptr;
  }
  Slot& slot = table.slots[record.slot];
  const bool live = slot.phase != Phase::Free && slot.generation == record.generation;
  return live ? &slot : nullptr;
}

void Release(Slot& slot) {
  if (slot.phase == Phase::Open) {
    slot.display.entry.kind->close(slot.display);
  }
  slot.phase = Phase::Free;
  slot.display = DisplayState();
}

// Generations count up and skip 0, so that a zeroed record never matches.
std::uint32_t NextGeneration(std::uint32_t generation) {
  return generation == UINT32_MAX ? 1 : generation + 1;
}

// Takes a free slot for `entry` and fills the caller's record with it.
bool TakeSlot(Table& table, std::int32_t index, const DisplayEntry& entry, void* config) {
  for (std::uint32_t i = 0; i < kSlotCount; ++i) {
    Slot& slot = table.slots[i];
    if (slot.phase != Phase::Free) {
      continue;
    }
    table.last_generation = NextGeneration(table.last_generation);
    slot = Slot{Phase::Configured, table.last_generation, index, DisplayState{entry}};
    const DisplayRecord record = {kRecordTag, i, slot.generation};
    std::memset(config, 0, kDisplayConfigurationBytes);
    std::memcpy(config, &record, sizeof record);
    return true;
  }
  return false;
}

std::int32_t CountDisplays() {
  std::vector<DisplayEntry> displays;
  if (!OfferedDisplays(displays)) {
    return AnswerCode(LibraryAnswer::Refused);
  }
  return static_cast<std::int32_t>(displays.size());
}

std::int32_t Configure(std::int32_t index, void* config) {
  std::vector<DisplayEntry> displays;
  if (config == nullptr || index < 0 || !OfferedDisplays(displays) ||
      static_cast<std::size_t>(index) >= displays.size()) {
    return AnswerCode(LibraryAnswer::Refused);
  }
  Table& table = TheTable();
  const std::lock_guard<std::mutex> hold(table.lock);
  // The storage holds one record: a live one it held before is given back.
  if (Slot* const old = FindSlot(table, config)) {
    Release(*old);
  }
  return TakeSlot(table, index, displays[static_cast<std::size_t>(index)], config)
             ? AnswerCode(LibraryAnswer::Done)
             : AnswerCode(LibraryAnswer::NoFreeRecord);
}

std::int32_t OpenDisplay(void* config, std::int32_t mode) {
  Table& table = TheTable();
  const std::lock_guard<std::mutex> hold(table.lock);
  Slot* const slot = FindSlot(table, config);
  if (slot == nullptr || slot->phase == Phase::Open || mode != kOpenMode) {
    return AnswerCode(LibraryAnswer::Refused);
  }
  if (slot->display.entry.open_answer != AnswerCode(LibraryAnswer::Opened)) {
    return slot->display.entry.open_answer;
  }
  std::string reason;
  if (!slot->display.entry.kind->open(slot->display, reason)) {
    ComplainAbout(*slot, reason);
    return AnswerCode(LibraryAnswer::NotOpened);
  }
  if (!slot->display.notice.empty()) {
    ComplainAbout(*slot, slot->display.notice);
  }
  slot->phase = Phase::Open;
  return AnswerCode(LibraryAnswer::Opened);
}

std::int32_t SetAddress(void* config, std::int32_t address) {
  Table& table = TheTable();
  const std::lock_guard<std::mutex> hold(table.lock);
  const Slot* const slot = FindSlot(table, config);
  if (slot == nullptr || slot->phase != Phase::Open || address != kAddress) {
    return AnswerCode(LibraryAnswer::Refused);
  }
  return AnswerCode(LibraryAnswer::Done);
}

std::int32_t SetFrameStart(void* config, std::int32_t address) {
  Table& table = TheTable();
  const std::lock_guard<std::mutex> hold(table.lock);
  Slot* const slot = FindSlot(table, config);
  if (slot == nullptr || slot->phase != Phase::Open) {
    return AnswerCode(LibraryAnswer::Refused);
  }
  std::string reason;
  if (!slot->display.entry.kind->set_frame_start(slot->display, address, reason)) {
    ComplainAbout(*slot, reason);
    return AnswerCode(LibraryAnswer::DisplayFailed);
  }
  return AnswerCode(LibraryAnswer::Done);
}

std::int32_t Draw(void* config, const void* frame) {
  Table& table = TheTable();
  const std::lock_guard<std::mutex> hold(table.lock);
  Slot* const slot = FindSlot(table, config);
  if (slot == nullptr || slot->phase != Phase::Open || frame == nullptr) {
    return AnswerCode(LibraryAnswer::Refused);
  }
  std::string reason;
  if (!slot->display.entry.kind->draw(slot->display, static_cast<const std::uint8_t*>(frame),
                                      reason)) {
    ComplainAbout(*slot, reason);
    return AnswerCode(LibraryAnswer::DisplayFailed);
  }
  return AnswerCode(LibraryAnswer::Done);
}

std::int32_t CloseDisplay(void* config) {
  Table& table = TheTable();
  const std::lock_guard<std::mutex> hold(table.lock);
  Slot* const slot = FindSlot(table, config);
  if (slot == nullptr) {
    return AnswerCode(LibraryAnswer::Refused);
  }
  Release(*slot);
  std::memcpy(config, &kClearedTag, sizeof kClearedTag);
  return AnswerCode(LibraryAnswer::Done);
}

std::string Decimal(std::int32_t value) { return std::to_string(value); }

}  // namespace

extern "C" {

std::int32_t VANTREL_GetNumberOfDisplays(void) {
  const std::int32_t result = CountDisplays();
  TraceCall("VANTREL_GetNumberOfDisplays", {}, result);
  return result;
}

std::int32_t VANTREL_GetDisplayConfiguration(std::int32_t index, void* config) {
  const std::int32_t result = Configure(index, config);
  TraceCall("VANTREL_GetDisplayConfiguration", {Decimal(index), TracedAddress(config, "cfg")},
            result);
  return result;
}

std::int32_t VANTREL_Open(void* config, std::int32_t mode) {
  const std::int32_t result = OpenDisplay(config, mode);
  TraceCall("VANTREL_Open", {TracedAddress(config, "cfg"), Decimal(mode)}, result);
  return result;
}

std::int32_t VANTREL_SetAddress(void* config, std::int32_t address) {
  const std::int32_t result = SetAddress(config, address);
  TraceCall("VANTREL_SetAddress", {TracedAddress(config, "cfg"), Decimal(address)}, result);
  return result;
}

std::int32_t VANTREL_SetFrameStartAddress(void* config, std::int32_t address) {
  const std::int32_t result = SetFrameStart(config, address);
  TraceCall("VANTREL_SetFrameStartAddress", {TracedAddress(config, "cfg"), Decimal(address)},
            result);
  return result;
}

std::int32_t VANTREL_DrawFullScreen(void* config, const void* frame) {
  const std::int32_t result = Draw(config, frame);
  TraceCall("VANTREL_DrawFullScreen", {TracedAddress(config, "cfg"), TracedAddress(frame, "frame")},
            result);
  return result;
}

std::int32_t VANTREL_Close(void* config) {
  const std::int32_t result = CloseDisplay(config);
  TraceCall("VANTREL_Close", {TracedAddress(config, "cfg")}, result);
  return result;
}

}  // extern "C"
