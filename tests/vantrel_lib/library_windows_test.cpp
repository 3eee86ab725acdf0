// The library on Windows: Linux's display kinds refused in one line, lines
// that end CR LF on a standard error in text mode, as every console
// program's is, trace files named in UTF-8 and written by many threads at
// once, and trace pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "library_answer.h"
#include "library_calls.h"
#include "test_environment.h"
#include "test_files.h"
#include "test_frames.h"
#include "test_waits.h"
#include "vantrel_lib.h"

namespace {

constexpr std::int32_t kNotOpened = AnswerCode(LibraryAnswer::NotOpened);

struct LinuxEntry {
  const char* setting;
  const char* line;
};

const LinuxEntry kLinuxEntries[] = {
    {"fb:/dev/fb0",
     "VANTREL_lib: display 0 (fb:/dev/fb0): fb: displays are Linux displays, none on Windows\n"},
    {"drm:/dev/dri/card0,connector=HDMI-A-1,rotate=90",
     "VANTREL_lib: display 0 (drm:/dev/dri/card0): drm: displays are Linux displays, none on "
     "Windows\n"},
};

TEST(LibraryOnWindowsTest, FbAndDrmEntriesAreReadButTheirOpenSaysTheyAreLinuxDisplays) {
  for (const LinuxEntry& entry : kLinuxEntries) {
    SCOPED_TRACE(entry.setting);
    const ScopedSetting displays("VANTREL_DISPLAYS", entry.setting);
    DisplayConfiguration record;
    std::int32_t opened = kNotConfigured;
    const std::string printed = CaptureStderr([&] {
      EXPECT_EQ(VANTREL_GetNumberOfDisplays(), 1);
      opened = ConfigureAndOpen(record);
    });
    EXPECT_EQ(opened, kNotOpened);
    EXPECT_EQ(printed, entry.line);
    EXPECT_EQ(VANTREL_Close(record.storage), AnswerCode(LibraryAnswer::Done));
  }
}

TEST(LibraryOnWindowsTest, UnsetSettingOffersNoDisplay) {
  const ScopedSetting displays("VANTREL_DISPLAYS", nullptr);
  EXPECT_EQ(CaptureStderr([] { EXPECT_EQ(VANTREL_GetNumberOfDisplays(), 0); }), "");
}

TEST(LibraryOnWindowsTest, ComplaintLineEndsCrLfOnAStandardErrorInTextMode) {
  const ScopedSetting displays("VANTREL_DISPLAYS", "png");
  const std::string printed = CaptureStderr([] {
    _setmode(2, _O_TEXT);
    EXPECT_EQ(VANTREL_GetNumberOfDisplays(), AnswerCode(LibraryAnswer::Refused));
  });
  EXPECT_EQ(printed,
            "VANTREL_lib: cannot read VANTREL_DISPLAYS: entry \"png\": no ':' between kind and "
            "target\r\n");
}

// "trace-Ω-日本.txt", in UTF-8 as the setting holds it and as the system
// names it.
constexpr const char* kUtf8TraceName = "trace-\xce\xa9-\xe6\x97\xa5\xe6\x9c\xac.txt";
constexpr const wchar_t* kWideTraceName = L"trace-\x03a9-\x65e5\x672c.txt";

TEST(LibraryOnWindowsTest, TraceFileNamedInUtf8GetsThatName) {
  const ScopedDir dir;
  const ScopedSetting trace("VANTREL_TRACE", (dir.path + "\\" + kUtf8TraceName).c_str());
  VANTREL_Close(nullptr);
  const std::wstring wide = std::wstring(dir.path.begin(), dir.path.end()) + L"\\" + kWideTraceName;
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char text[64] = {};
  DWORD got = 0;
  EXPECT_NE(ReadFile(file, text, sizeof text - 1, &got, nullptr), FALSE);
  CloseHandle(file);
  EXPECT_EQ(std::string(text, got), "VANTREL_Close(NULL) = -1\n");
}

constexpr int kTracingThreads = 8;
constexpr int kCallsEach = 200;

// Each line goes to the end of the file in one write, whoever else writes:
// a write at a position of its own would overwrite or split other lines.
TEST(LibraryOnWindowsTest, TraceLinesOfConcurrentCallsStayWholeAndNoneIsLost) {
  const ScopedDir dir;
  const ScopedSetting trace("VANTREL_TRACE", dir.File("trace.txt").c_str());
  std::vector<std::thread> threads;
  for (int t = 0; t < kTracingThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kCallsEach; ++i) {
        VANTREL_Close(nullptr);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const std::vector<std::string> lines = ReadLines(dir.File("trace.txt"));
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kTracingThreads * kCallsEach));
  for (const std::string& line : lines) {
    ASSERT_EQ(line, "VANTREL_Close(NULL) = -1");
  }
}

constexpr DWORD kPipeBytes = 64;
constexpr int kSequences = 20;

// The pipe's one instance takes the first line; every later open finds it
// busy and the line is dropped. (Wine gives a pipe a far larger buffer than
// asked for, so the full pipe that the no-wait mode is for is not reached
// here.)
TEST(LibraryOnWindowsTest, TracePipeNobodyReadsNeitherHoldsUpNorChangesTheCalls) {
  const ScopedDir out;
  const std::string pipe = "\\\\.\\pipe\\vantrel-trace-" + std::to_string(GetCurrentProcessId());
  const std::wstring wide_pipe(pipe.begin(), pipe.end());
  const HANDLE server =
      CreateNamedPipeW(wide_pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                       PIPE_UNLIMITED_INSTANCES, kPipeBytes, kPipeBytes, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const ScopedSetting trace("VANTREL_TRACE", pipe.c_str());
  const ScopedSetting displays("VANTREL_DISPLAYS", ("raw:" + out.File("d0.raw")).c_str());
  auto calls = std::async(std::launch::async, [] {
    const std::vector<std::uint8_t> frame = RandomFrame(1);
    for (int i = 0; i < kSequences; ++i) {
      if (VANTREL_GetNumberOfDisplays() != 1 || DrawOnce(frame.data()) != 0) {
        return false;
      }
    }
    return true;
  });
  ASSERT_EQ(calls.wait_for(kHangGuard), std::future_status::ready) << "the calls wait for the pipe";
  EXPECT_TRUE(calls.get());
  char line[64] = {};
  DWORD got = 0;
  EXPECT_NE(ReadFile(server, line, sizeof line - 1, &got, nullptr), FALSE);
  EXPECT_EQ(std::string(line, got), "VANTREL_GetNumberOfDisplays() = 1\n");
  CloseHandle(server);
}

}  // namespace
