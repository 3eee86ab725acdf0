// No exception crosses the seven C functions: with operator new failing at
// each allocation in turn, every call answers its own success or its failure
// answer with one line, throws nothing, and leaves the library usable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "library_answer.h"
#include "library_calls.h"
#include "test_environment.h"
#include "test_files.h"
#include "test_frames.h"
#include "vantrel_lib.h"

namespace {

// Allocations left before operator new fails; negative when not armed.
// Only the test's one thread allocates while it is armed.
long allocations_left = -1;
bool allocation_failed = false;

void* Allocate(std::size_t bytes) {
  if (allocations_left == 0) {
    allocation_failed = true;
    throw std::bad_alloc();
  }
  if (allocations_left > 0) {
    --allocations_left;
  }
  void* memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return memory;
}

}  // namespace

void* operator new(std::size_t bytes) { return Allocate(bytes); }
void* operator new[](std::size_t bytes) { return Allocate(bytes); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

constexpr std::int32_t kListedDisplays = 200;

// Runs `call` with the `allowed`th allocation from now failing.
std::int32_t WithFailingAllocation(long allowed, const std::function<std::int32_t()>& call) {
  allocation_failed = false;
  allocations_left = allowed;
  std::int32_t answer = 0;
  try {
    answer = call();
  } catch (...) {
    allocations_left = -1;
    throw;
  }
  allocations_left = -1;
  return answer;
}

struct BoundaryCase {
  const char* function;
  // Brings `record` to where the call is made: configured, opened or not.
  std::function<void(DisplayConfiguration& record)> before;
  std::function<std::int32_t(DisplayConfiguration& record, const void* frame)> call;
  std::int32_t success;
  LibraryAnswer failure;
};

void Nothing(DisplayConfiguration&) {}
void Configured(DisplayConfiguration& record) {
  ASSERT_EQ(VANTREL_GetDisplayConfiguration(0, record.storage), AnswerCode(LibraryAnswer::Done));
}
void Opened(DisplayConfiguration& record) {
  ASSERT_EQ(ConfigureAndOpen(record), AnswerCode(LibraryAnswer::Opened));
}

const BoundaryCase kCases[] = {
    {"VANTREL_GetNumberOfDisplays", Nothing,
     [](DisplayConfiguration&, const void*) { return VANTREL_GetNumberOfDisplays(); },
     kListedDisplays, LibraryAnswer::Refused},
    {"VANTREL_GetDisplayConfiguration", Nothing,
     [](DisplayConfiguration& r, const void*) {
       return VANTREL_GetDisplayConfiguration(0, r.storage);
     },
     AnswerCode(LibraryAnswer::Done), LibraryAnswer::Refused},
    {"VANTREL_Open", Configured,
     [](DisplayConfiguration& r, const void*) { return VANTREL_Open(r.storage, 0); },
     AnswerCode(LibraryAnswer::Opened), LibraryAnswer::DisplayFailed},
    {"VANTREL_SetAddress", Opened,
     [](DisplayConfiguration& r, const void*) { return VANTREL_SetAddress(r.storage, 0); },
     AnswerCode(LibraryAnswer::Done), LibraryAnswer::DisplayFailed},
    {"VANTREL_SetFrameStartAddress", Opened,
     [](DisplayConfiguration& r, const void*) {
       return VANTREL_SetFrameStartAddress(r.storage, 0);
     },
     AnswerCode(LibraryAnswer::Done), LibraryAnswer::DisplayFailed},
    {"VANTREL_DrawFullScreen", Opened,
     [](DisplayConfiguration& r, const void* frame) {
       return VANTREL_DrawFullScreen(r.storage, frame);
     },
     AnswerCode(LibraryAnswer::Done), LibraryAnswer::DisplayFailed},
    {"VANTREL_Close", Opened,
     [](DisplayConfiguration& r, const void*) { return VANTREL_Close(r.storage); },
     AnswerCode(LibraryAnswer::Done), LibraryAnswer::DisplayFailed},
};

// A long display list: reading it takes many allocations.
std::string LongDisplayList(const ScopedDir& dir) {
  std::string list;
  for (int i = 0; i < kListedDisplays; ++i) {
    list += "png:" + dir.File("d" + std::to_string(i) + ".png") + ",open=1;";
  }
  return list;
}

// Calls `c` with the 0th, 1st, 2nd... allocation from now on failing, until
// it completes with no failure. With `trace` set, the trace is on too: its
// line is made after the call's work, so an allocation failure there is
// dropped and the answer stands.
void FailEachAllocationInTurn(const BoundaryCase& c, const std::string& trace) {
  const std::vector<std::uint8_t> frame = RandomFrame(3);
  bool completed = false;
  for (long allowed = 0; !completed && allowed < 100000; ++allowed) {
    SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
    DisplayConfiguration record{};
    c.before(record);
    std::remove(trace.c_str());
    std::int32_t answer = 0;
    const std::string printed = CaptureStderr([&] {
      EXPECT_NO_THROW(
          answer = WithFailingAllocation(allowed, [&] { return c.call(record, frame.data()); }));
    });
    completed = !allocation_failed;
    const std::vector<std::string> traced =
        trace.empty() ? std::vector<std::string>() : ReadLines(trace);
    if (completed) {
      EXPECT_EQ(answer, c.success);
      EXPECT_EQ(printed, "");
    } else if (answer == AnswerCode(c.failure)) {
      EXPECT_EQ(printed, std::string("VANTREL_lib: ") + c.function + ": out of memory\n");
    } else {
      // Only the trace's own allocations may fail without failing the call.
      EXPECT_FALSE(trace.empty()) << "answered " << answer;
      EXPECT_EQ(answer, c.success);
      EXPECT_EQ(printed, "");
    }
    // Memory stays short once it ran out, so only a completed call traces.
    if (!trace.empty()) {
      ASSERT_EQ(traced.size(), completed ? 1u : 0u);
      if (completed) {
        EXPECT_EQ(traced[0].rfind(std::string(c.function) + "(", 0), 0u) << traced[0];
        EXPECT_EQ(traced[0].substr(traced[0].rfind(" = ")), " = " + std::to_string(c.success));
      }
    }
    // Whatever failed, the library goes on: the record closes, and a whole
    // sequence still draws (a record lost each time would use up the table).
    VANTREL_Close(record.storage);
    ASSERT_EQ(DrawOnce(frame.data()), AnswerCode(LibraryAnswer::Done));
  }
  EXPECT_TRUE(completed) << "the call never completed";
}

TEST(BoundaryTest, EveryCallAnswersFailureWhereverAnAllocationFails) {
  ScopedDir dir;
  const ScopedSetting displays("VANTREL_DISPLAYS", LongDisplayList(dir).c_str());
  const ScopedSetting no_trace("VANTREL_TRACE", nullptr);
  for (const BoundaryCase& c : kCases) {
    SCOPED_TRACE(c.function);
    FailEachAllocationInTurn(c, "");
  }
}

TEST(BoundaryTest, AnAllocationFailureInTheTraceLeavesTheAnswer) {
  ScopedDir dir;
  const ScopedSetting displays("VANTREL_DISPLAYS", LongDisplayList(dir).c_str());
  const std::string trace = dir.File("trace.txt");
  const ScopedSetting traced("VANTREL_TRACE", trace.c_str());
  for (const BoundaryCase& c : kCases) {
    SCOPED_TRACE(c.function);
    FailEachAllocationInTurn(c, trace);
  }
}

}  // namespace
