// Fuzz target: the device library's seven functions called in any order with
// any arguments, on record storage the library filled and the caller then
// copied, zeroed or forged. The displays are raw files in a fresh folder
// (never a device), with several open= answers and one whose folder is
// missing. Besides never crashing, every answer must be the one the
// library's documented rules give, no call may write storage but a filling
// configure or a successful close, a successful draw leaves exactly the
// frame's bytes in the display's file, and the trace holds one line a call.
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame_layout.h"
#include "fuzz_check.h"
#include "library_answer.h"
#include "test_files.h"
#include "vantrel_lib.h"

namespace {

struct Offer {
  const char* file;     // inside the fuzz folder
  const char* options;  // as written after the target
  std::int32_t open_answer;
  bool draws;  // false: its folder is missing, so every draw fails
};

constexpr Offer kOffers[] = {
    {"d0.raw", "", 1, true},          {"d1.raw", ",open=1", 1, true},
    {"d2.raw", ",open=0", 0, true},   {"d3.raw", ",open=-2147483648", INT32_MIN, true},
    {"missing/d4.raw", "", 1, false}, {"d5.raw", ",open=7", 7, true},
};
constexpr int kOfferCount = static_cast<int>(std::size(kOffers));

constexpr int kBuffers = 4;
constexpr int kNoBuffer = kBuffers;  // the selector that passes a null pointer
constexpr int kRecordSlots = 16;     // records in use before configure answers -3
constexpr std::uint8_t kRawArgument = 0xf0;

// What the target expects of a record the library filled.
struct RecordModel {
  bool live;
  bool open;
  int display;
};

struct BufferModel {
  int record = -1;      // index into Run::records; -1 for none
  bool forged = false;  // bytes the library may or may not recognise
};

// One input's calls. Once a forged record is accepted, which slots are in
// use is no longer known and only the checks that need no model remain.
struct Run {
  DisplayConfiguration storage[kBuffers] = {};
  BufferModel buffers[kBuffers];
  std::vector<RecordModel> records;
  std::vector<DisplayConfiguration> filled;  // every record filled, closed at the end
  int live = 0;
  bool model_lost = false;
  int calls = 0;
};

struct Setup {
  std::string folder;
  std::string trace;
  std::vector<std::uint8_t> frame;  // exactly kFrameBytes, so ASan sees any read past it
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(TheSetup().folder, ignored);
}

void MakeSetup() {
  Setup& setup = TheSetup();
  setup.folder = MakeTemporaryFolder("vantrel_fuzz_calls");
  std::atexit(RemoveFolder);
  std::string displays;
  for (const Offer& offer : kOffers) {
    displays += "raw:" + setup.folder + "/" + offer.file + offer.options + ";";
  }
  setup.trace = setup.folder + "/trace.txt";
  FuzzCheck(setenv("VANTREL_DISPLAYS", displays.c_str(), 1) == 0, "cannot set VANTREL_DISPLAYS");
  FuzzCheck(setenv("VANTREL_TRACE", setup.trace.c_str(), 1) == 0, "cannot set VANTREL_TRACE");
  setup.frame.resize(kFrameBytes);
}

// A small number near the interesting answers, or any 32-bit number.
std::int32_t TakeArgument(ByteReader& in) {
  const std::uint8_t selector = TakeByte(in);
  return selector >= kRawArgument ? TakeInt32(in) : selector % 12 - 3;
}

int TakeBuffer(ByteReader& in) { return TakeByte(in) % (kBuffers + 1); }

void* StorageOf(Run& run, int which) {
  return which == kNoBuffer ? nullptr : run.storage[which].storage;
}

bool Forged(const Run& run, int which) { return which != kNoBuffer && run.buffers[which].forged; }

// The record a buffer holds while it is live, else null.
RecordModel* LiveRecord(Run& run, int which) {
  if (which == kNoBuffer || run.buffers[which].record < 0) {
    return nullptr;
  }
  RecordModel& record = run.records[static_cast<std::size_t>(run.buffers[which].record)];
  return record.live ? &record : nullptr;
}

RecordModel* OpenRecord(Run& run, int which) {
  RecordModel* const record = LiveRecord(run, which);
  return record != nullptr && record->open ? record : nullptr;
}

void Release(Run& run, RecordModel& record) {
  record.live = false;
  --run.live;
}

// Compares the answer with the model's, or gives the model up when the
// call used forged storage that the library accepted.
void CheckAnswer(Run& run, int which, std::int32_t answer, std::int32_t expected,
                 const char* what) {
  if (run.model_lost) {
    return;
  }
  if (Forged(run, which)) {
    run.model_lost = answer != AnswerCode(LibraryAnswer::Refused);
    return;
  }
  FuzzCheck(answer == expected, what);
}

struct Snapshot {
  DisplayConfiguration storage[kBuffers];
};

Snapshot TakeSnapshot(const Run& run) {
  Snapshot snapshot;
  std::copy(std::begin(run.storage), std::end(run.storage), std::begin(snapshot.storage));
  return snapshot;
}

// Every storage byte as it was, but for the buffer the call may write.
void CheckWrites(const Run& run, const Snapshot& before, int written) {
  for (int i = 0; i < kBuffers; ++i) {
    const bool same = std::memcmp(run.storage[i].storage, before.storage[i].storage,
                                  kDisplayConfigurationBytes) == 0;
    FuzzCheck(same || i == written, "a call wrote storage it had no business writing");
  }
}

// The model's answer to configure, releasing what the call releases.
std::int32_t ModelConfigure(Run& run, std::int32_t index, int which) {
  if (which == kNoBuffer || index < 0 || index >= kOfferCount) {
    return AnswerCode(LibraryAnswer::Refused);
  }
  if (RecordModel* const old = LiveRecord(run, which)) {
    Release(run, *old);
  }
  return run.live == kRecordSlots ? AnswerCode(LibraryAnswer::NoFreeRecord)
                                  : AnswerCode(LibraryAnswer::Done);
}

void Configure(Run& run, ByteReader& in) {
  const std::int32_t index = TakeArgument(in);
  const int which = TakeBuffer(in);
  const Snapshot before = TakeSnapshot(run);
  const std::int32_t expected =
      Forged(run, which) ? AnswerCode(LibraryAnswer::Refused) : ModelConfigure(run, index, which);
  const std::int32_t answer = VANTREL_GetDisplayConfiguration(index, StorageOf(run, which));
  ++run.calls;
  FuzzCheck(answer == AnswerCode(LibraryAnswer::Done) ||
                answer == AnswerCode(LibraryAnswer::Refused) ||
                answer == AnswerCode(LibraryAnswer::NoFreeRecord),
            "configure answered outside 0, -1 and -3");
  CheckWrites(run, before, answer == AnswerCode(LibraryAnswer::Done) ? which : kNoBuffer);
  CheckAnswer(run, which, answer, expected, "configure answered against the rules");
  if (answer == AnswerCode(LibraryAnswer::Done)) {
    run.filled.push_back(run.storage[which]);
    run.buffers[which] = BufferModel{static_cast<int>(run.records.size()), false};
    run.records.push_back(RecordModel{true, false, index});
    ++run.live;
  }
}

std::int32_t ModelOpen(Run& run, int which, std::int32_t mode) {
  RecordModel* const record = LiveRecord(run, which);
  if (record == nullptr || record->open || mode != 0) {
    return AnswerCode(LibraryAnswer::Refused);
  }
  const std::int32_t answer = kOffers[record->display].open_answer;
  record->open = answer == AnswerCode(LibraryAnswer::Opened);
  return answer;
}

bool IsOpenAnswer(std::int32_t answer) {
  return answer == AnswerCode(LibraryAnswer::Opened) ||
         answer == AnswerCode(LibraryAnswer::NotOpened) ||
         answer == AnswerCode(LibraryAnswer::Refused) ||
         std::any_of(std::begin(kOffers), std::end(kOffers),
                     [&](const Offer& offer) { return offer.open_answer == answer; });
}

void Open(Run& run, ByteReader& in) {
  const int which = TakeBuffer(in);
  const std::int32_t mode = TakeArgument(in);
  const Snapshot before = TakeSnapshot(run);
  const std::int32_t expected = ModelOpen(run, which, mode);
  const std::int32_t answer = VANTREL_Open(StorageOf(run, which), mode);
  ++run.calls;
  FuzzCheck(IsOpenAnswer(answer), "open answered what no display was set to answer");
  CheckWrites(run, before, kNoBuffer);
  CheckAnswer(run, which, answer, expected, "open answered against the rules");
}

void SetAddress(Run& run, ByteReader& in) {
  const int which = TakeBuffer(in);
  const std::int32_t address = TakeArgument(in);
  const Snapshot before = TakeSnapshot(run);
  const std::int32_t expected = OpenRecord(run, which) != nullptr && address == 0
                                    ? AnswerCode(LibraryAnswer::Done)
                                    : AnswerCode(LibraryAnswer::Refused);
  const std::int32_t answer = VANTREL_SetAddress(StorageOf(run, which), address);
  ++run.calls;
  FuzzCheck(
      answer == AnswerCode(LibraryAnswer::Done) || answer == AnswerCode(LibraryAnswer::Refused),
      "set address answered outside 0 and -1");
  CheckWrites(run, before, kNoBuffer);
  CheckAnswer(run, which, answer, expected, "set address answered against the rules");
}

void SetFrameStart(Run& run, ByteReader& in) {
  const int which = TakeBuffer(in);
  const std::int32_t address = TakeArgument(in);
  const Snapshot before = TakeSnapshot(run);
  std::int32_t expected =
      address == 0 ? AnswerCode(LibraryAnswer::Done) : AnswerCode(LibraryAnswer::DisplayFailed);
  if (OpenRecord(run, which) == nullptr) {
    expected = AnswerCode(LibraryAnswer::Refused);
  }
  const std::int32_t answer = VANTREL_SetFrameStartAddress(StorageOf(run, which), address);
  ++run.calls;
  FuzzCheck(answer == AnswerCode(LibraryAnswer::Done) ||
                answer == AnswerCode(LibraryAnswer::Refused) ||
                answer == AnswerCode(LibraryAnswer::DisplayFailed),
            "set frame start answered outside 0, -1 and -2");
  CheckWrites(run, before, kNoBuffer);
  CheckAnswer(run, which, answer, expected, "set frame start answered against the rules");
}

void CheckDrawn(int display) {
  const Setup& setup = TheSetup();
  FuzzCheck(ReadBytes(setup.folder + "/" + kOffers[display].file) == setup.frame,
            "a successful draw left other bytes than the frame's in the file");
}

void Draw(Run& run, ByteReader& in) {
  const int which = TakeBuffer(in);
  const std::uint8_t fill = TakeByte(in);
  std::vector<std::uint8_t>& frame = TheSetup().frame;
  std::memset(frame.data(), fill, frame.size());
  const void* const pixels = fill % 4 == 0 ? nullptr : frame.data();
  const Snapshot before = TakeSnapshot(run);
  const RecordModel* const record = OpenRecord(run, which);
  std::int32_t expected = record != nullptr && pixels != nullptr
                              ? AnswerCode(LibraryAnswer::Done)
                              : AnswerCode(LibraryAnswer::Refused);
  if (expected == AnswerCode(LibraryAnswer::Done) && !kOffers[record->display].draws) {
    expected = AnswerCode(LibraryAnswer::DisplayFailed);
  }
  const std::int32_t answer = VANTREL_DrawFullScreen(StorageOf(run, which), pixels);
  ++run.calls;
  FuzzCheck(answer == AnswerCode(LibraryAnswer::Done) ||
                answer == AnswerCode(LibraryAnswer::Refused) ||
                answer == AnswerCode(LibraryAnswer::DisplayFailed),
            "draw answered outside 0, -1 and -2");
  CheckWrites(run, before, kNoBuffer);
  CheckAnswer(run, which, answer, expected, "draw answered against the rules");
  if (answer == AnswerCode(LibraryAnswer::Done) && !run.model_lost && record != nullptr) {
    CheckDrawn(record->display);
  }
}

void Close(Run& run, ByteReader& in) {
  const int which = TakeBuffer(in);
  const Snapshot before = TakeSnapshot(run);
  RecordModel* const record = LiveRecord(run, which);
  const std::int32_t expected =
      record != nullptr ? AnswerCode(LibraryAnswer::Done) : AnswerCode(LibraryAnswer::Refused);
  const std::int32_t answer = VANTREL_Close(StorageOf(run, which));
  ++run.calls;
  FuzzCheck(
      answer == AnswerCode(LibraryAnswer::Done) || answer == AnswerCode(LibraryAnswer::Refused),
      "close answered outside 0 and -1");
  CheckWrites(run, before, answer == AnswerCode(LibraryAnswer::Done) ? which : kNoBuffer);
  CheckAnswer(run, which, answer, expected, "close answered against the rules");
  if (answer == AnswerCode(LibraryAnswer::Done) && record != nullptr && !Forged(run, which)) {
    Release(run, *record);
    run.buffers[which] = BufferModel{};
  }
}

// The caller's own doings with its storage: copying a record, overwriting
// some of its bytes with the input's, or zeroing it.
void Tamper(Run& run, ByteReader& in) {
  const std::uint8_t how = TakeByte(in) % 3;
  const int to = TakeByte(in) % kBuffers;
  if (how == 0) {
    const int from = TakeByte(in) % kBuffers;
    run.storage[to] = run.storage[from];
    run.buffers[to] = run.buffers[from];
  } else if (how == 1) {
    const std::size_t offset = TakeByte(in) % kDisplayConfigurationBytes;
    const std::size_t length =
        std::min<std::size_t>(TakeByte(in) % 16 + 1, kDisplayConfigurationBytes - offset);
    for (std::size_t i = 0; i < length; ++i) {
      run.storage[to].storage[offset + i] = TakeByte(in);
    }
    run.buffers[to] = BufferModel{-1, true};
  } else {
    run.storage[to] = DisplayConfiguration{};
    run.buffers[to] = BufferModel{};
  }
}

void Count(Run& run) {
  const std::int32_t answer = VANTREL_GetNumberOfDisplays();
  ++run.calls;
  FuzzCheck(answer == kOfferCount, "the count is not the number of displays listed");
}

void Step(Run& run, ByteReader& in) {
  switch (TakeByte(in) % 8) {
    case 0:
      return Count(run);
    case 1:
      return Configure(run, in);
    case 2:
      return Open(run, in);
    case 3:
      return SetAddress(run, in);
    case 4:
      return SetFrameStart(run, in);
    case 5:
      return Draw(run, in);
    case 6:
      return Close(run, in);
    default:
      return Tamper(run, in);
  }
}

void CheckTrace(const Run& run) {
  const std::vector<std::uint8_t> trace = ReadBytes(TheSetup().trace);
  FuzzCheck(std::count(trace.begin(), trace.end(), '\n') == run.calls,
            "the trace does not hold one line a call");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  MakeSetup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run run;
  ByteReader in{data, size};
  while (!AtEnd(in)) {
    Step(run, in);
  }
  CheckTrace(run);
  // Every record given back, so that the next input finds the table empty.
  for (DisplayConfiguration& record : run.filled) {
    VANTREL_Close(record.storage);
  }
  std::ofstream emptied(TheSetup().trace, std::ios::trunc);
  return 0;
}
