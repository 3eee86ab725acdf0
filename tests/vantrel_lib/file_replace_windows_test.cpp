// Replacing a file display's file on Windows: targets named with either
// separator and with characters outside any code page, what a draw killed
// at any moment leaves and the next draw removes, and that a failure says
// why and leaves only what was there.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "file_replace.h"
#include "frame_layout.h"
#include "test_files.h"
#include "test_frames.h"

namespace {

const std::vector<std::uint8_t> kNewContents = {'n', 'e', 'w', '\n'};
const std::vector<std::uint8_t> kOldContents = {'o', 'l', 'd', '\n'};

bool Replace(const std::string& path, std::string& reason) {
  return ReplaceFileContents(path, kNewContents.data(), kNewContents.size(), reason);
}

// Names in a folder, sorted, read with the wide calls: the narrow ones
// cannot show a name outside the code page.
std::vector<std::wstring> WideEntries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      names.push_back(name);
    }
  } while (FindNextFileW(listing, &found) != FALSE);
  FindClose(listing);
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::vector<std::uint8_t> ReadWide(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return bytes;
  }
  std::uint8_t buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  CloseHandle(file);
  return bytes;
}

std::size_t HiddenFiles(const std::wstring& folder) {
  const std::vector<std::wstring> names = WideEntries(folder);
  return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [](const auto& name) {
    return name.rfind(L".vantrel.", 0) == 0;
  }));
}

struct NameCase {
  const char* written;    // after the folder and a separator, as the setting holds it
  const wchar_t* folder;  // the subfolder the file lands in; empty: none
  const wchar_t* name;    // the file's name as the system shows it
};

const NameCase kNameCases[] = {
    {"d0.png", L"", L"d0.png"},
    {"sub\\d0.png", L"sub", L"d0.png"},
    {"sub/d0.png", L"sub", L"d0.png"},
    {"\xce\xa9-\xe6\x97\xa5\xe6\x9c\xac-d0.png", L"", L"\x03a9-\x65e5\x672c-d0.png"},
};

TEST(FileReplaceWindowsTest, TargetsWithEitherSeparatorAndUtf8NamesAreWrittenAndReplaced) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.written);
    const ScopedDir dir;
    std::wstring folder = Wide(dir.path);
    if (*c.folder != L'\0') {
      folder += std::wstring(L"\\") + c.folder;
      ASSERT_NE(CreateDirectoryW(folder.c_str(), nullptr), FALSE);
    }
    const std::string path = dir.path + "\\" + c.written;
    for (int draw = 0; draw < 2; ++draw) {  // a new file, then a replaced one
      std::string reason;
      ASSERT_TRUE(Replace(path, reason)) << reason;
    }
    EXPECT_EQ(WideEntries(folder), std::vector<std::wstring>{c.name});
    EXPECT_EQ(ReadWide(folder + L"\\" + c.name), kNewContents);
  }
}

// Three folders of 100 characters: the target's path is past MAX_PATH,
// where Windows takes only the extended form.
TEST(FileReplaceWindowsTest, TargetInAFolderPastThePathLimitIsWrittenAndItsLeftoversRemoved) {
  const ScopedDir dir;
  const std::string level(100, 'f');
  std::wstring folder = L"\\\\?\\" + Wide(dir.path);
  std::string path = dir.path;
  for (int depth = 0; depth < 3; ++depth) {
    folder += L"\\" + Wide(level);
    path += "\\" + level;
    ASSERT_NE(CreateDirectoryW(folder.c_str(), nullptr), FALSE);
  }
  const HANDLE leftover = CreateFileW((folder + L"\\.vantrel.abcdefgh").c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(leftover, INVALID_HANDLE_VALUE);
  CloseHandle(leftover);
  for (int draw = 0; draw < 2; ++draw) {
    std::string reason;
    ASSERT_TRUE(Replace(path + "\\d0.png", reason)) << reason;
  }
  EXPECT_EQ(WideEntries(folder), std::vector<std::wstring>{L"d0.png"});
  EXPECT_EQ(ReadWide(folder + L"\\d0.png"), kNewContents);
}

// A file held as a draw at work holds its own: writing, sharing deletion.
HANDLE HoldAsADrawDoes(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What a killed draw leaves, and what must survive the next draw's
// clean-up: a hidden file held open (another draw at work), names of
// another form, a folder of the hidden form, other files.
TEST(FileReplaceWindowsTest, NextDrawRemovesLeftoversOfKilledDrawsAndNothingElse) {
  const ScopedDir dir;
  for (const char* name : {".vantrel.abcdefgh", ".vantrel.held0000", ".vantrel.short", "notes"}) {
    ASSERT_TRUE(WriteBytes(dir.File(name), kOldContents));
  }
  ASSERT_NE(CreateDirectoryW(Wide(dir.File(".vantrel.folder00")).c_str(), nullptr), FALSE);
  const HANDLE held = HoldAsADrawDoes(Wide(dir.File(".vantrel.held0000")));
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string reason;
  EXPECT_TRUE(Replace(dir.File("d0.png"), reason)) << reason;
  CloseHandle(held);
  EXPECT_EQ(DirectoryEntries(dir.path),
            (std::vector<std::string>{".vantrel.folder00", ".vantrel.held0000", ".vantrel.short",
                                      "d0.png", "notes"}));
  EXPECT_EQ(ReadBytes(dir.File("notes")), kOldContents);
}

enum class Failure { MissingFolder, TargetIsAFolder };

struct FailureCase {
  const char* name;
  Failure failure;
  const char* reason_start;  // then the system's words
};

const FailureCase kFailureCases[] = {
    {"missing folder", Failure::MissingFolder, "cannot create a file in "},
    {"target is a folder", Failure::TargetIsAFolder, "cannot put the new file in place: "},
};

TEST(FileReplaceWindowsTest, FailureSaysWhyAndLeavesOnlyWhatWasThere) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.name);
    const ScopedDir dir;
    std::string path = dir.File("missing\\d0.png");
    std::string reason_start = c.reason_start + dir.File("missing") + ": ";
    std::vector<std::string> left;
    if (c.failure == Failure::TargetIsAFolder) {
      path = dir.File("d0.png");
      reason_start = c.reason_start;
      ASSERT_NE(CreateDirectoryW(Wide(path).c_str(), nullptr), FALSE);
      ASSERT_TRUE(WriteBytes(dir.File("d0.png/inside"), kOldContents));
      left = {"d0.png"};
    }
    std::string reason;
    EXPECT_FALSE(Replace(path, reason));
    EXPECT_EQ(reason.rfind(reason_start, 0), 0u) << reason;
    EXPECT_GT(reason.size(), reason_start.size()) << "the system's words follow";
    EXPECT_EQ(DirectoryEntries(dir.path), left);
    if (c.failure == Failure::TargetIsAFolder) {
      EXPECT_EQ(ReadBytes(dir.File("d0.png/inside")), kOldContents);
    }
  }
}

// The helper that draws without end, built beside this test.
std::wstring HelperPath() {
  wchar_t own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring path(own, length);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"replace_without_end.exe";
}

// Starts the helper replacing `target` again and again; null if it cannot.
HANDLE StartDrawing(const std::string& target) {
  std::wstring command = L"\"" + HelperPath() + L"\" \"" + Wide(target) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process) == FALSE) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

// Enough kills to land in every step of a replacement many times over;
// each at a random moment of a child drawing the two contents in turn.
constexpr int kKills = 25;
constexpr int kMostMilliseconds = 300;

TEST(FileReplaceWindowsTest, DrawsKilledAtRandomMomentsLeaveAWholeFileAndOneLeftoverAtMost) {
  const ScopedDir dir;
  const std::string target = dir.File("d0.raw");
  const std::vector<std::uint8_t> first = RandomFrame(1);
  const std::vector<std::uint8_t> second = RandomFrame(2);
  const std::vector<std::uint8_t> whole_first(first.begin(), first.begin() + kFrameBytes);
  const std::vector<std::uint8_t> whole_second(second.begin(), second.begin() + kFrameBytes);
  std::string reason;
  ASSERT_TRUE(ReplaceFileContents(target, whole_first.data(), kFrameBytes, reason)) << reason;
  std::mt19937 random(15);
  std::uniform_int_distribution<int> wait(1, kMostMilliseconds);
  for (int kill = 0; kill < kKills; ++kill) {
    const HANDLE child = StartDrawing(target);
    ASSERT_NE(child, nullptr) << "cannot start "
                              << std::string(HelperPath().begin(), HelperPath().end());
    std::this_thread::sleep_for(std::chrono::milliseconds(wait(random)));
    TerminateProcess(child, 1);
    WaitForSingleObject(child, INFINITE);
    CloseHandle(child);
    const std::vector<std::uint8_t> now = ReadBytes(target);
    ASSERT_TRUE(now == whole_first || now == whole_second) << "after kill " << kill;
    EXPECT_LE(HiddenFiles(Wide(dir.path)), 1u) << "after kill " << kill;
  }
  ASSERT_TRUE(ReplaceFileContents(target, whole_first.data(), kFrameBytes, reason)) << reason;
  EXPECT_EQ(DirectoryEntries(dir.path), std::vector<std::string>{"d0.raw"});
}

}  // namespace
