// The seven functions of the device library. Each checks the caller's record
// against the library's own table, does its work on the display's slot
// under one lock, prints the one line a failure of the display deserves and
// traces the call. Nothing below this file prints.
#include "vantrel_lib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "complaint_text.h"
#include "display_kind.h"
#include "display_list.h"
#include "display_survey.h"
#include "library_answer.h"
#include "standard_error.h"
#include "trace.h"

namespace {

// Answers are those of library_answer.h. A refusal is silent (but for a
// malformed display list): it is the caller's doing, and the trace shows it.
constexpr std::int32_t kOpenMode = 0;  // the only mode: open for drawing
constexpr std::int32_t kAddress = 0;   // the only address a display has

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

void Complain(const std::string& message) {
  WriteStandardError({ComplaintLine(kMessagePrefix, message)});
}

void ComplainAbout(const Slot& slot, const std::string& reason) {
  const DisplayEntry& entry = slot.display.entry;
  Complain("display " + std::to_string(slot.index) + " (" + entry.kind->name + ":" +
           Excerpt(entry.target) + "): " + reason);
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

// Says in one line that `function` gave up, with no allocation of its own:
// the usual reason is that memory has run out.
void SayGaveUp(const char* function, const char* why) {
  WriteStandardError({kMessagePrefix, function, ": ", why, "\n"});
}

// The boundary of one C function. `work` answers the call and `trace`
// traces it. The caller is C: an exception (std::bad_alloc while reading a
// long display list or opening a display, in practice) must not unwind into
// its frames, so it ends here with one line and the answer `failure`. The
// table stays whole: a slot changes only in steps that cannot throw, so a
// failed call leaves each slot as it was, but that a failed configure has
// given back the record its storage held. A trace that fails is dropped.
template <typename Work, typename Trace>
std::int32_t AtBoundary(const char* function, LibraryAnswer failure, Work work,
                        Trace trace) noexcept {
  std::int32_t result = AnswerCode(failure);
  try {
    result = work();
  } catch (const std::bad_alloc&) {
    SayGaveUp(function, "out of memory");
  } catch (...) {
    SayGaveUp(function, "failed inside the library");
  }
  try {
    trace(function, result);
  } catch (...) {
    // Tracing never changes what a call answers.
  }
  return result;
}

}  // namespace

// What each call answers when it gives up at the boundary: the two that read
// the display list answer Refused, as for a list that cannot be read; the
// five that work on a display answer DisplayFailed, as for a display that
// could not do it. Either way one line on standard error says so.
extern "C" {

std::int32_t VANTREL_CALL VANTREL_GetNumberOfDisplays(void) {
  return AtBoundary(
      "VANTREL_GetNumberOfDisplays", LibraryAnswer::Refused, [] { return CountDisplays(); },
      [](const char* function, std::int32_t result) { TraceCall(function, {}, result); });
}

std::int32_t VANTREL_CALL VANTREL_GetDisplayConfiguration(std::int32_t index, void* config) {
  return AtBoundary(
      "VANTREL_GetDisplayConfiguration", LibraryAnswer::Refused,
      [&] { return Configure(index, config); },
      [&](const char* function, std::int32_t result) {
        TraceCall(function, {Decimal(index), TracedAddress(config, "cfg")}, result);
      });
}

std::int32_t VANTREL_CALL VANTREL_Open(void* config, std::int32_t mode) {
  return AtBoundary(
      "VANTREL_Open", LibraryAnswer::DisplayFailed, [&] { return OpenDisplay(config, mode); },
      [&](const char* function, std::int32_t result) {
        TraceCall(function, {TracedAddress(config, "cfg"), Decimal(mode)}, result);
      });
}

std::int32_t VANTREL_CALL VANTREL_SetAddress(void* config, std::int32_t address) {
  return AtBoundary(
      "VANTREL_SetAddress", LibraryAnswer::DisplayFailed,
      [&] { return SetAddress(config, address); },
      [&](const char* function, std::int32_t result) {
        TraceCall(function, {TracedAddress(config, "cfg"), Decimal(address)}, result);
      });
}

std::int32_t VANTREL_CALL VANTREL_SetFrameStartAddress(void* config, std::int32_t address) {
  return AtBoundary(
      "VANTREL_SetFrameStartAddress", LibraryAnswer::DisplayFailed,
      [&] { return SetFrameStart(config, address); },
      [&](const char* function, std::int32_t result) {
        TraceCall(function, {TracedAddress(config, "cfg"), Decimal(address)}, result);
      });
}

std::int32_t VANTREL_CALL VANTREL_DrawFullScreen(void* config, const void* frame) {
  return AtBoundary(
      "VANTREL_DrawFullScreen", LibraryAnswer::DisplayFailed, [&] { return Draw(config, frame); },
      [&](const char* function, std::int32_t result) {
        TraceCall(function, {TracedAddress(config, "cfg"), TracedAddress(frame, "frame")}, result);
      });
}

std::int32_t VANTREL_CALL VANTREL_Close(void* config) {
  return AtBoundary(
      "VANTREL_Close", LibraryAnswer::DisplayFailed, [&] { return CloseDisplay(config); },
      [&](const char* function, std::int32_t result) {
        TraceCall(function, {TracedAddress(config, "cfg")}, result);
      });
}

}  // extern "C"
