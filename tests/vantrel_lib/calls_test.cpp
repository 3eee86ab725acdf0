// The seven calls as the tool and careless callers make them: the trace,
// refused and forged records, and answers given on demand by open=N.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "library_answer.h"
#include "library_calls.h"
#include "library_trace.h"
#include "test_environment.h"
#include "test_files.h"
#include "test_frames.h"

namespace {

// The calls return plain std::int32_t, so the named answers are turned into numbers once here and
// compared as such.
constexpr std::int32_t kDone = AnswerCode(LibraryAnswer::Done);
constexpr std::int32_t kOpened = AnswerCode(LibraryAnswer::Opened);
constexpr std::int32_t kNotOpened = AnswerCode(LibraryAnswer::NotOpened);
constexpr std::int32_t kRefused = AnswerCode(LibraryAnswer::Refused);

// Gives each test a trace file and a display list of one PNG file, both set through environment
// variables. The output directory and the trace directory are separate, so a test can prove that
// nothing was drawn by finding `out_` empty; a trace file in there would count as an entry.
class CallsTest : public ::testing::Test {
 protected:
  // Display 0 is a PNG file in `out_`; the trace goes to `aside_`.
  void UseDisplays(const std::string& setting) {
    // The old guard is destroyed before the new one is made, so two guards never overlap on the
    // one variable.
    displays_.reset();
    displays_.emplace("VANTREL_DISPLAYS", setting.c_str());
  }
  std::string Display0() const { return out_.File("d0.png"); }
  // Reads the file afresh at each call, so it shows the lines written up to that moment.
  std::vector<std::string> Trace() const { return ReadLines(trace_path_); }

  // Declaration order matters from here on: `trace_path_` is built from `aside_`, and `displays_`
  // calls Display0(), which reads `out_`. Both directories must therefore be constructed first,
  // and they outlive the settings that name them.
  ScopedDir out_;
  ScopedDir aside_;
  std::string trace_path_ = aside_.File("trace.txt");
  ScopedSetting trace_{"VANTREL_TRACE", trace_path_.c_str()};
  // Held in an optional so that UseDisplays can end this setting and start another in the middle
  // of a test.
  std::optional<ScopedSetting> displays_{std::in_place, "VANTREL_DISPLAYS",
                                         ("png:" + Display0()).c_str()};
  std::vector<std::uint8_t> frame_ = RandomFrame(1);
};

TEST_F(CallsTest, TraceAppendsOneLinePerCallOfAWholeSequence) {
  // A line already in the file shows that tracing appends: a library that truncated the file on
  // its first call would lose "earlier".
  ASSERT_TRUE(WriteBytes(trace_path_, {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'}));
  EXPECT_EQ(VANTREL_GetNumberOfDisplays(), 1);
  EXPECT_EQ(DrawOnce(frame_.data()), kDone);
  std::vector<std::string> expected = {"earlier"};
  // The two iterators must belong to one vector, so ShownTrace() has to hand back the same object
  // both times. Its lines cover the display count as well as the drawing sequence.
  expected.insert(expected.end(), ShownTrace().begin(), ShownTrace().end());
  EXPECT_EQ(Trace(), expected);
}

// One call of a sequence on one record: what it answers and how the trace
// shows it.
struct SequenceCall {
  // The frame comes in as an argument because the table is static and cannot reach the fixture's
  // `frame_`.
  std::function<std::int32_t(DisplayConfiguration& record, const void* frame)> call;
  LibraryAnswer answer;
  // Pointers appear as words (cfg, frame or NULL) and numbers as passed, so the text does not
  // depend on addresses.
  const char* traced;  // without " = answer"
};

using Record = DisplayConfiguration;

// Refusals first, each on a null or unfilled record or a bad argument, then
// one record through its life with a refusal at every step it allows.
const SequenceCall kRefusingSequence[] = {
    {[](Record& r, const void*) { return VANTREL_GetDisplayConfiguration(1, r.storage); },
     LibraryAnswer::Refused, "VANTREL_GetDisplayConfiguration(1, cfg)"},
    {[](Record& r, const void*) { return VANTREL_GetDisplayConfiguration(-1, r.storage); },
     LibraryAnswer::Refused, "VANTREL_GetDisplayConfiguration(-1, cfg)"},
    {[](Record&, const void*) { return VANTREL_GetDisplayConfiguration(0, nullptr); },
     LibraryAnswer::Refused, "VANTREL_GetDisplayConfiguration(0, NULL)"},
    {[](Record&, const void*) { return VANTREL_Open(nullptr, 0); }, LibraryAnswer::Refused,
     "VANTREL_Open(NULL, 0)"},
    {[](Record&, const void*) { return VANTREL_SetAddress(nullptr, 0); }, LibraryAnswer::Refused,
     "VANTREL_SetAddress(NULL, 0)"},
    {[](Record&, const void*) { return VANTREL_SetFrameStartAddress(nullptr, 0); },
     LibraryAnswer::Refused, "VANTREL_SetFrameStartAddress(NULL, 0)"},
    {[](Record&, const void* frame) { return VANTREL_DrawFullScreen(nullptr, frame); },
     LibraryAnswer::Refused, "VANTREL_DrawFullScreen(NULL, frame)"},
    {[](Record&, const void*) { return VANTREL_Close(nullptr); }, LibraryAnswer::Refused,
     "VANTREL_Close(NULL)"},
    {[](Record& r, const void*) { return VANTREL_GetDisplayConfiguration(0, r.storage); },
     LibraryAnswer::Done, "VANTREL_GetDisplayConfiguration(0, cfg)"},
    {[](Record& r, const void*) { return VANTREL_Open(r.storage, 3); }, LibraryAnswer::Refused,
     "VANTREL_Open(cfg, 3)"},
    {[](Record& r, const void*) { return VANTREL_Open(r.storage, 0); }, LibraryAnswer::Opened,
     "VANTREL_Open(cfg, 0)"},
    {[](Record& r, const void*) { return VANTREL_Open(r.storage, 0); }, LibraryAnswer::Refused,
     "VANTREL_Open(cfg, 0)"},
    {[](Record& r, const void*) { return VANTREL_SetAddress(r.storage, -7); },
     LibraryAnswer::Refused, "VANTREL_SetAddress(cfg, -7)"},
    {[](Record& r, const void*) { return VANTREL_SetFrameStartAddress(r.storage, 5); },
     LibraryAnswer::DisplayFailed, "VANTREL_SetFrameStartAddress(cfg, 5)"},
    {[](Record& r, const void*) { return VANTREL_DrawFullScreen(r.storage, nullptr); },
     LibraryAnswer::Refused, "VANTREL_DrawFullScreen(cfg, NULL)"},
    {[](Record& r, const void*) { return VANTREL_Close(r.storage); }, LibraryAnswer::Done,
     "VANTREL_Close(cfg)"},
    {[](Record& r, const void*) { return VANTREL_Close(r.storage); }, LibraryAnswer::Refused,
     "VANTREL_Close(cfg)"},
};

// Plays the table on one shared record, so the order of its rows is part of the test: a row's
// answer depends on the state the earlier rows left. Opening twice, for example, answers Opened
// and then Refused with the same arguments.
TEST_F(CallsTest, RefusedCallsAnswerNegativeAreTracedAndDrawNothing) {
  DisplayConfiguration record;
  std::vector<std::string> expected;
  // One capture spans all the calls, so `printed` holds everything the whole sequence wrote.
  const std::string printed = CaptureStderr([&] {
    for (const SequenceCall& c : kRefusingSequence) {
      SCOPED_TRACE(c.traced);
      EXPECT_EQ(c.call(record, frame_.data()), AnswerCode(c.answer));
      // A null close, for instance, gives "VANTREL_Close(NULL) = -1".
      expected.push_back(std::string(c.traced) + " = " + std::to_string(AnswerCode(c.answer)));
    }
  });
  // Comparing the whole list checks the order too, and that no call left out its line or wrote
  // two.
  EXPECT_EQ(Trace(), expected);
  // Only the display's own refusal is worth a line; the rest are the caller's.
  EXPECT_EQ(printed, "VANTREL_lib: display 0 (png:" + Display0() +
                         "): frame start address 5 is not 0 (a file holds one frame)\n");
  // The display was open for part of the sequence, but its one draw had a null frame, so no file
  // may appear.
  EXPECT_EQ(DirectoryEntries(out_.path), std::vector<std::string>());
}

// Each makes a record the library must not accept, and may leave a live
// display behind it in the slot the record once named.
struct ForgedCase {
  const char* name;
  // Receives an unfilled record and leaves in it the bytes to be tried.
  std::function<void(DisplayConfiguration&)> forge;
};

const ForgedCase kForgedCases[] = {
    {"random bytes",
     [](DisplayConfiguration& r) {
       // The fixed seed gives the same bytes on each run, so a failure can be repeated.
       std::mt19937 random(7);
       for (unsigned char& byte : r.storage) {
         byte = static_cast<unsigned char>(random());
       }
     }},
    {"zeroed", [](DisplayConfiguration& r) { r = DisplayConfiguration{}; }},
    {"closed",
     [](DisplayConfiguration& r) {
       VANTREL_GetDisplayConfiguration(0, r.storage);
       VANTREL_Close(r.storage);
     }},
    {"copy of a record closed since",
     [](DisplayConfiguration& r) {
       // The copy is taken while the record is valid, so its bytes are ones the library itself
       // filled in. Closing through the original must make the copy useless as well, although
       // nothing touches the copy's storage.
       DisplayConfiguration original;
       VANTREL_GetDisplayConfiguration(0, original.storage);
       r = original;
       VANTREL_Close(original.storage);
     }},
};

// The forging comes before the live record is opened, so that a slot freed by it can be taken
// again. A library that looked only at the slot would then let the old record reach the live
// display.
TEST_F(CallsTest, ForgedRecordsAreRefusedSilentlyAndNeverWritten) {
  for (const ForgedCase& c : kForgedCases) {
    SCOPED_TRACE(c.name);
    DisplayConfiguration forged;
    c.forge(forged);
    DisplayConfiguration live;  // takes the slot a closed record named
    ASSERT_EQ(ConfigureAndOpen(live), kOpened);
    const DisplayConfiguration before = forged;
    const std::string printed = CaptureStderr([&] {
      // Any negative answer will do here; which one is not pinned down.
      EXPECT_LT(VANTREL_Open(forged.storage, 0), 0);
      EXPECT_LT(VANTREL_SetAddress(forged.storage, 0), 0);
      EXPECT_LT(VANTREL_SetFrameStartAddress(forged.storage, 0), 0);
      EXPECT_LT(VANTREL_DrawFullScreen(forged.storage, frame_.data()), 0);
      EXPECT_LT(VANTREL_Close(forged.storage), 0);
    });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(std::memcmp(forged.storage, before.storage, sizeof forged.storage), 0);
    // The forged draw was given a good frame, so had it got through, the PNG file would be here.
    EXPECT_EQ(DirectoryEntries(out_.path), std::vector<std::string>());
    // The live display was neither closed nor disturbed by the forged calls.
    EXPECT_EQ(VANTREL_DrawFullScreen(live.storage, frame_.data()), kDone);
    EXPECT_EQ(VANTREL_Close(live.storage), kDone);
    // The live draw made the file; it has to go, or the empty-directory check would fail in the
    // next case.
    std::filesystem::remove(Display0());
  }
}

TEST_F(CallsTest, OpenAnswerFromTheSettingIsSilentAndLeavesTheDisplayShut) {
  // None of these is 1, the answer of a display that opened. INT_MIN is the lowest value the
  // setting can hold.
  for (const std::int32_t answer : {0, 2, -7, INT_MIN}) {
    SCOPED_TRACE(answer);
    UseDisplays("png:" + Display0() + ",open=" + std::to_string(answer));
    DisplayConfiguration record;
    const std::string printed = CaptureStderr([&] {
      EXPECT_EQ(ConfigureAndOpen(record), answer);
      // The record is configured but not open: setting addresses and drawing are refused, while
      // Close still succeeds because there is a record to give back.
      EXPECT_EQ(VANTREL_SetAddress(record.storage, 0), kRefused);
      EXPECT_EQ(VANTREL_SetFrameStartAddress(record.storage, 0), kRefused);
      EXPECT_EQ(VANTREL_DrawFullScreen(record.storage, frame_.data()), kRefused);
      EXPECT_EQ(VANTREL_Close(record.storage), kDone);
    });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(DirectoryEntries(out_.path), std::vector<std::string>());
  }
}

TEST_F(CallsTest, DisplayThatCannotOpenAnswersZeroWithOneLineNamingIt) {
  // Nothing creates this path in the fresh directory, so opening the device must fail.
  const std::string device = out_.File("no-such-fb");
  // The failing display stands second, so the complaint has to carry its real number, 1, and not
  // just 0.
  UseDisplays("raw:" + out_.File("d0.raw") + ";fb:" + device);
  DisplayConfiguration record;
  std::int32_t opened = kNotConfigured;
  const std::string printed = CaptureStderr([&] { opened = ConfigureAndOpen(record, 1); });
  EXPECT_EQ(opened, kNotOpened);
  const std::string prefix = "VANTREL_lib: display 1 (fb:" + device + "): ";
  ASSERT_EQ(Lines(printed).size(), 1u) << printed;
  EXPECT_EQ(printed.rfind(prefix, 0), 0u) << printed;
  // The 1 is the line's newline: at least one character must stand between the prefix and the end.
  // The reason itself is not compared.
  EXPECT_GT(printed.size(), prefix.size() + 1) << "no reason given";
  // The failure was reported when opening; a later call on the unopened record is refused without
  // repeating it.
  EXPECT_EQ(CaptureStderr([&] {
              EXPECT_EQ(VANTREL_DrawFullScreen(record.storage, frame_.data()), kRefused);
            }),
            "");
  EXPECT_EQ(VANTREL_Close(record.storage), kDone);
}

TEST_F(CallsTest, RecordsAreGivenBackByCloseAndByConfiguringTheSameStorageAgain) {
  DisplayConfiguration record;
  // If Close kept the record's place, repeated rounds would use up the table and configuring would
  // start to be refused.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(VANTREL_GetDisplayConfiguration(0, record.storage), kDone) << "closed " << i;
    ASSERT_EQ(VANTREL_Close(record.storage), kDone);
  }
  DisplayConfiguration first;
  // Nothing is closed between these rounds, so configuring the same storage has to release the
  // record it held before.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(ConfigureAndOpen(record), kOpened) << "configured " << i;
    // Keeps the bytes of round 0; in later rounds `first` is assigned to itself.
    first = i == 0 ? record : first;
  }
  // This stale copy is closed while `record` is still open, so the draw that follows also proves
  // that the refused close did not shut the newer record.
  EXPECT_EQ(VANTREL_Close(first.storage), kRefused);
  EXPECT_EQ(VANTREL_DrawFullScreen(record.storage, frame_.data()), kDone);
  EXPECT_EQ(VANTREL_Close(record.storage), kDone);
}

}  // namespace
