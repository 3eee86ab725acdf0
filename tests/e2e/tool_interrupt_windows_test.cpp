// Ctrl+C and Ctrl+Break at a console the tool shares with this test, while
// the decoder is stalled: the decoder is ended, the display closed, the
// announcement written, and the tool ends as a Windows program ends on
// Ctrl+C. Needs a console: under Wine, one exists only on a terminal, so
// ctest runs this program through `script`, which gives it one.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "test_files.h"
#include "tool_process_windows.h"
#include "tool_run.h"

namespace {

constexpr int kInterruptedExitCode = static_cast<int>(STATUS_CONTROL_C_EXIT);

// This test shares the console's events with the tool, and only watches.
BOOL WINAPI IgnoreControl(DWORD) { return TRUE; }

HANDLE OpenForWriting(const std::string& path) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                     0, nullptr);
}

// The tool started on a picture that keeps its decoder busy for seconds
// (an empty PICT file: until its CPU limit or the deadline), its output in
// files, once it has opened the display; and its decoder.
class StalledRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetConsoleCtrlHandler(IgnoreControl, TRUE); }
  void StartStalled(DWORD flags) {
    ASSERT_TRUE(WriteBytes(stalling, {}));
    HANDLE null_device = OpenNullDevice();
    HANDLE out_file = OpenForWriting(out);
    HANDLE err_file = OpenForWriting(err);
    tool = StartTool({stalling},
                     {"VANTREL_TRACE=" + trace, "VANTREL_DISPLAYS=raw:" + dir.File("shown.raw")},
                     {null_device, out_file, err_file}, flags);
    for (HANDLE h : {null_device, out_file, err_file}) {
      CloseHandle(h);
    }
    ASSERT_NE(tool.process, nullptr);
    ASSERT_TRUE(WaitForTheOpen(trace)) << "the display was never opened";
    const std::vector<DWORD> children = ChildrenOf(tool.id);
    ASSERT_EQ(children.size(), 1u) << "no decoder runs";
    decoder = OpenProcess(SYNCHRONIZE, FALSE, children[0]);
    ASSERT_NE(decoder, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(WaitForSingleObject(decoder, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the decoder is not stalled on the picture";
  }
  void TearDown() override {
    FinishTool(tool, std::chrono::milliseconds(0));
    if (decoder != nullptr) {
      CloseHandle(decoder);
    }
  }

  ScopedDir dir;
  const std::string stalling = dir.File("stalling.pct");
  const std::string trace = dir.File("trace");
  const std::string out = dir.File("out");
  const std::string err = dir.File("err");
  ToolProcess tool;
  HANDLE decoder = nullptr;
};

// Under Wine only Ctrl+C can be sent: GenerateConsoleCtrlEvent fails for
// Ctrl+Break (error 6), and a console window cannot be closed.
TEST_F(StalledRun, CtrlCClosesTheDisplayAndEndsTheRunAsWindowsProgramsEnd) {
  ASSERT_NO_FATAL_FAILURE(StartStalled(0));
  ASSERT_NE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), 0)
      << "no console to send the event on (error " << GetLastError() << ")";
  EXPECT_EQ(FinishTool(tool, kSoonerThanTheDecodeLimits), kInterruptedExitCode);
  EXPECT_TRUE(EndsWithin(decoder, kSoonerThanTheDecodeLimits)) << "the decoder outlived the run";
  const std::vector<std::string> lines = ReadLines(trace);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.back(), "VANTREL_Close(cfg) = 0");
  EXPECT_EQ(ReadText(out), "Showing file: " + stalling + "\r\n");
  EXPECT_EQ(ReadText(err), "");
}

// A process group of its own is how a caller has a console program ignore
// Ctrl+C: the run then goes on to the decoder's deadline and its answer.
TEST_F(StalledRun, CtrlCThatTheCallerHasUsIgnoreIsIgnored) {
  ASSERT_NO_FATAL_FAILURE(StartStalled(CREATE_NEW_PROCESS_GROUP));
  ASSERT_NE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), 0)
      << "no console to send the event on (error " << GetLastError() << ")";
  EXPECT_EQ(FinishTool(tool, kPastTheDeadline), 1);
  EXPECT_EQ(ReadText(out), "Showing file: " + stalling + "\r\nNULL dib?\r\n");
  EXPECT_EQ(ReadLines(trace).size(), 4u);
}

}  // namespace
