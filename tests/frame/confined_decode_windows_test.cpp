// The decode in a confined decoder program under Windows, as the tool sees
// it: the real decoder, and a probe build of it that misbehaves on request.
#include <windows.h>
// After windows.h, so that FreeImage's header takes Windows' own types.
#include "confined_decode_windows.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "decoder_launch_windows.h"
#include "decoder_protocol_windows.h"
#include "test_environment.h"
#include "test_files.h"
#include "test_images.h"
#include "test_programs_windows.h"

namespace {

// How long an ended or released decoder may take to be gone: a hang guard
// for an exit that takes milliseconds, and a second short of the decoder's
// CPU limit, which would end a "hang" probe left running all the same.
constexpr DWORD kGoneWaitMilliseconds = (kDecodeCpuSeconds - 1) * 1000;

std::wstring Wide(const std::string& text) { return std::filesystem::u8path(text).wstring(); }
std::string Narrow(const wchar_t* text) { return std::filesystem::path(text).u8string(); }

// True when the process numbered `id` has ended (or no longer exists) within
// a short wait.
bool ProcessGone(long id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) {
    return true;
  }
  const bool ended = WaitForSingleObject(process, kGoneWaitMilliseconds) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// Starts, finishes and releases one decode by `program`, keeping what the
// test looks at; the frame is copied out before the release.
struct Finished {
  Finished(const std::wstring& program, const std::string& path,
           RunInterrupt interrupt = kNoInterrupt) {
    started = StartPrepareFrameWith(program, path.c_str(), decode);
    decoder = DecoderProcessId(decode);
    outcome = started == DecodeStart::Started ? PrepareFrame(decode, interrupt)
                                              : FrameOutcome::ImageNotLoadable;
    interrupted = decode.interrupted;
    if (decode.frame != nullptr) {
      frame.assign(decode.frame, decode.frame + kFrameBufferBytes);
    }
    ReleaseFrame(decode);
  }
  PreparedFrame decode;
  DecodeStart started = DecodeStart::DecoderNotStarted;
  long decoder = 0;
  FrameOutcome outcome = FrameOutcome::ImageNotLoadable;
  bool interrupted = false;
  std::vector<std::uint8_t> frame;
};

std::wstring RealDecoder() { return ProgramBesideThisOne(kDecoderProgramName); }
std::wstring ProbeDecoder() { return ProgramBesideThisOne(kProbeDecoderName); }

std::string CardPicture(const ScopedDir& dir) {
  const std::string path = dir.File("card.png");
  EXPECT_TRUE(WritePng(path, MakeTestCard(kFrameWidth, kFrameHeight)));
  return path;
}

TEST(PreparedFrame, HandsBackTheFrameTheDecoderMadeWithZerosBehindIt) {
  ScopedDir dir;
  const Picture card = MakeTestCard(kFrameWidth, kFrameHeight);
  ASSERT_TRUE(WritePng(dir.File("card.png"), card));
  Finished finished(RealDecoder(), dir.File("card.png"));
  ASSERT_EQ(finished.started, DecodeStart::Started);
  ASSERT_EQ(finished.outcome, FrameOutcome::FrameReady);
  EXPECT_TRUE(std::vector<std::uint8_t>(finished.frame.begin(),
                                        finished.frame.begin() + kFrameBytes) ==
              ExpectedFrame(card));
  EXPECT_TRUE(std::all_of(finished.frame.begin() + kFrameBytes, finished.frame.end(),
                          [](std::uint8_t byte) { return byte == 0; }));
  EXPECT_EQ(finished.decode.frame, nullptr);
  EXPECT_EQ(finished.decode.decoder, nullptr);
  ASSERT_GT(finished.decoder, 0);
  EXPECT_TRUE(ProcessGone(finished.decoder));
}

TEST(PreparedFrame, PassesEveryOtherOutcomeOn) {
  ScopedDir dir;
  ASSERT_TRUE(WritePpm(dir.File("wide.ppm"), MakeTestCard(481, 272)));
  ASSERT_TRUE(WriteBytes(dir.File("text.png"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}));
  struct Case {
    std::string path;
    FrameOutcome outcome;
  };
  for (const Case& c : {Case{dir.File("wide.ppm"), FrameOutcome::ImageWrongSize},
                        Case{dir.File("text.png"), FrameOutcome::ImageNotLoadable},
                        Case{dir.File("missing.png"), FrameOutcome::ImageNotLoadable},
                        Case{dir.path, FrameOutcome::ImageNotLoadable}}) {
    Finished finished(RealDecoder(), c.path);
    EXPECT_EQ(finished.started, DecodeStart::Started) << c.path;
    EXPECT_EQ(finished.outcome, c.outcome) << c.path;
  }
}

// The name reaches the decoder as the tool was given it, whatever it holds;
// a picture that cannot be opened starts no decoder at all.
TEST(PreparedFrame, GivesTheDecoderThePictureNameUnchanged) {
  ScopedDir dir;
  ScopedSetting probe(kProbeVariable, "name");
  for (const char* name : {"card.png", "with space.png", "a\xce\xa9\xe2\x80\x94z.png"}) {
    const std::string path = dir.File(name);
    ASSERT_TRUE(WritePng(path, MakeTestCard(kFrameWidth, kFrameHeight)));
    Finished finished(ProbeDecoder(), path);
    ASSERT_EQ(finished.outcome, FrameOutcome::FrameReady) << name;
    EXPECT_STREQ(reinterpret_cast<const char*>(finished.frame.data()), path.c_str());
  }
  EXPECT_EQ(Finished(ProbeDecoder(), dir.File("missing.png")).decoder, 0);
}

TEST(DecoderCommand, ComesBackWhole) {
  const HANDLE picture = reinterpret_cast<HANDLE>(std::uintptr_t{0x1234});
  const HANDLE section = reinterpret_cast<HANDLE>(std::uintptr_t{0x5678});
  for (const char* name :
       {"plain.png", "with space.png", "quote\"d.png", "trailing\\", "", "\xce\xa9\xff\x01"}) {
    const std::wstring line =
        DecoderCommandLine(L"C:\\some where\\decoder.exe", {picture, section, name});
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    DecoderCommand parsed;
    EXPECT_TRUE(ParseDecoderCommand(argc, argv, parsed)) << name;
    EXPECT_EQ(parsed.picture, picture);
    EXPECT_EQ(parsed.section, section);
    EXPECT_EQ(parsed.name, name);
    LocalFree(argv);
  }
}

TEST(DecoderCommand, RefusesAnyOtherArguments) {
  for (const wchar_t* line : {L"d.exe 1 2", L"d.exe 1 2 \"6\"", L"d.exe 1 2 \"zz\"",
                              L"d.exe 0 2 \"\"", L"d.exe x 2 \"\"", L"d.exe 1 2 \"\" more"}) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line, &argc);
    ASSERT_NE(argv, nullptr);
    DecoderCommand parsed;
    EXPECT_FALSE(ParseDecoderCommand(argc, argv, parsed));
    LocalFree(argv);
  }
}

// A job of another kind names its task and its block's size; both come
// back as sent, and nothing else is taken for them.
TEST(DecoderCommand, CarriesTheTaskAndTheBlocksSize) {
  const HANDLE picture = reinterpret_cast<HANDLE>(std::uintptr_t{0x1234});
  const HANDLE section = reinterpret_cast<HANDLE>(std::uintptr_t{0x5678});
  for (const BuiltInTask task : {BuiltInTask::DecodeFrame, BuiltInTask::FitRequestedPicture}) {
    for (const std::size_t bytes : {std::size_t{1}, kFrameBufferBytes, std::size_t{522245}}) {
      const std::wstring line =
          DecoderCommandLine(L"C:\\d\\decoder.exe", {picture, section, "p.jpg", task, bytes});
      int argc = 0;
      wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
      ASSERT_NE(argv, nullptr);
      DecoderCommand parsed;
      EXPECT_TRUE(ParseDecoderCommand(argc, argv, parsed)) << bytes;
      EXPECT_EQ(parsed.task, task);
      EXPECT_EQ(parsed.block_bytes, bytes);
      LocalFree(argv);
    }
  }
  for (const wchar_t* line :
       {L"d.exe 1 2 \"\" draw 262144", L"d.exe 1 2 \"\" Frame 262144", L"d.exe 1 2 \"\" frame 0",
        L"d.exe 1 2 \"\" fit -5", L"d.exe 1 2 \"\" fit 12x", L"d.exe 1 2 \"\" fit",
        L"d.exe 1 2 \"\" frame 99999999999999999999", L"d.exe 1 2 \"\" frame 262144 more"}) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line, &argc);
    ASSERT_NE(argv, nullptr);
    DecoderCommand parsed;
    EXPECT_FALSE(ParseDecoderCommand(argc, argv, parsed)) << Narrow(line);
    LocalFree(argv);
  }
}

// The job object holds the limits of the job it was made for (the tool's
// and vantrel_prepare's differ), and still one process only.
TEST(DecoderJobObject, TakesTheJobsLimits) {
  for (const DecoderLimits& limits :
       {DecoderLimits{}, DecoderLimits{2048UL * 1024 * 1024, 20, 30000}}) {
    const HANDLE job = MakeDecoderJob(limits);
    ASSERT_NE(job, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION set = {};
    ASSERT_NE(QueryInformationJobObject(job, JobObjectExtendedLimitInformation, &set, sizeof(set),
                                        nullptr),
              FALSE);
    if (set.BasicLimitInformation.LimitFlags == 0) {
      CloseHandle(job);
      GTEST_SKIP() << "the system keeps no job limits to read back (Wine)";
    }
    EXPECT_EQ(set.ProcessMemoryLimit, static_cast<SIZE_T>(limits.memory_bytes));
    EXPECT_EQ(set.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart,
              static_cast<LONGLONG>(limits.cpu_seconds) * 10000000);
    EXPECT_EQ(set.BasicLimitInformation.ActiveProcessLimit, 1U);
    EXPECT_NE(set.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, 0U);
    CloseHandle(job);
  }
}

// Only the codes of the table are reports: not the C runtime's (exit 1,
// abort 3), not an exception's, not a live process's.
TEST(DecoderExitCode, IsAReportOnlyInsideTheTable) {
  for (const FrameOutcome outcome :
       {FrameOutcome::FrameReady, FrameOutcome::ImageNotLoadable, FrameOutcome::ImageWrongSize,
        FrameOutcome::ImageNotConvertible}) {
    FrameOutcome read = FrameOutcome::FrameReady;
    EXPECT_TRUE(OutcomeOfExitCode(ExitCodeOf(outcome), read));
    EXPECT_EQ(read, outcome);
  }
  for (const DWORD code : {DWORD{0}, DWORD{1}, DWORD{3}, DWORD{STILL_ACTIVE},
                           DWORD{EXCEPTION_ACCESS_VIOLATION}, UnconfinedExitCode()}) {
    FrameOutcome read = FrameOutcome::FrameReady;
    EXPECT_FALSE(OutcomeOfExitCode(code, read)) << code;
  }
}

struct HostileCase {
  const char* probe;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.probe; }
class HostileDecoder : public ::testing::TestWithParam<HostileCase> {};

// A decoder that crashes, aborts or never ends gives ImageNotLoadable (by
// the deadline for the one that hangs), and is gone after the release.
TEST_P(HostileDecoder, GivesNoFrameAndIsGone) {
  ScopedDir dir;
  ScopedSetting probe(kProbeVariable, GetParam().probe);
  Finished finished(ProbeDecoder(), CardPicture(dir));
  EXPECT_EQ(finished.started, DecodeStart::Started);
  EXPECT_EQ(finished.outcome, FrameOutcome::ImageNotLoadable);
  EXPECT_FALSE(finished.interrupted);
  EXPECT_TRUE(ProcessGone(finished.decoder));
}

INSTANTIATE_TEST_SUITE_P(Probes, HostileDecoder,
                         ::testing::Values(HostileCase{"crash"}, HostileCase{"abort"},
                                           HostileCase{"hang"}),
                         [](const auto& test) { return std::string(test.param.probe); });

TEST(PreparedFrame, GivesUpOnTheInterruptAndEndsTheDecoder) {
  ScopedDir dir;
  ScopedSetting probe(kProbeVariable, "hang");
  HANDLE interrupt = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(interrupt, nullptr);
  Finished finished(ProbeDecoder(), CardPicture(dir), reinterpret_cast<RunInterrupt>(interrupt));
  CloseHandle(interrupt);
  EXPECT_EQ(finished.outcome, FrameOutcome::ImageNotLoadable);
  EXPECT_TRUE(finished.interrupted);
  EXPECT_TRUE(ProcessGone(finished.decoder));
}

class RefusedAction : public ::testing::TestWithParam<HostileCase> {};

// A decoder that a file took over cannot write the picture, neither
// through its handle nor by opening it again, nor map its frame executable.
TEST_P(RefusedAction, IsRefusedLeavingThePictureAsItWas) {
  ScopedDir dir;
  ScopedSetting probe(kProbeVariable, GetParam().probe);
  const std::string picture = CardPicture(dir);
  const std::vector<std::uint8_t> before = ReadBytes(picture);
  Finished finished(ProbeDecoder(), picture);
  EXPECT_EQ(finished.outcome, FrameOutcome::ImageNotConvertible) << "it went through";
  EXPECT_TRUE(ReadBytes(picture) == before);
}

INSTANTIATE_TEST_SUITE_P(Probes, RefusedAction,
                         ::testing::Values(HostileCase{"write-picture"},
                                           HostileCase{"reopen-picture"},
                                           HostileCase{"map-section-executable"}),
                         [](const auto& test) {
                           std::string name = test.param.probe;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The picture is shared for reading only while the decoder holds it.
TEST(Decoder, KeepsWritersFromThePictureWhileItDecodes) {
  ScopedDir dir;
  ScopedSetting probe(kProbeVariable, "hang");
  const std::string picture = CardPicture(dir);
  PreparedFrame decode;
  ASSERT_EQ(StartPrepareFrameWith(ProbeDecoder(), picture.c_str(), decode), DecodeStart::Started);
  HANDLE writer = CreateFileW(Wide(picture).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  const DWORD refused = GetLastError();
  ReleaseFrame(decode);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(refused, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) {
    CloseHandle(writer);
  }
}

// The decoder finds FreeImage.dll in its own folder only: a copy in the
// current folder or on PATH is not loaded.
TEST(Decoder, WithoutFreeImageBesideItGivesNoFrame) {
  ScopedDir dir;
  const std::string alone = dir.File("alone");
  const std::string elsewhere = dir.File("elsewhere");
  ASSERT_TRUE(std::filesystem::create_directory(Wide(alone)));
  ASSERT_TRUE(std::filesystem::create_directory(Wide(elsewhere)));
  const std::filesystem::path decoder = Wide(alone) + L"\\" + kDecoderProgramName;
  std::filesystem::copy_file(RealDecoder(), decoder);
  std::filesystem::copy_file(ProgramBesideThisOne(L"FreeImage.dll"),
                             Wide(elsewhere) + L"\\FreeImage.dll");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(Wide(elsewhere));
  const char* path = std::getenv("PATH");
  ScopedSetting searched("PATH", (elsewhere + ";" + (path != nullptr ? path : "")).c_str());
  Finished finished(decoder.wstring(), CardPicture(dir));
  std::filesystem::current_path(before);
  EXPECT_EQ(finished.started, DecodeStart::Started);
  EXPECT_EQ(finished.outcome, FrameOutcome::ImageNotLoadable);
  EXPECT_TRUE(ProcessGone(finished.decoder));
}

TEST(Decoder, ThatIsMissingIsNotStarted) {
  ScopedDir dir;
  EXPECT_EQ(Finished(Wide(dir.File("none.exe")), CardPicture(dir)).started,
            DecodeStart::DecoderNotStarted);
}

// Whatever the tool holds open and inheritable, the decoder inherits the
// picture, the FrameBuffer's section and the null device (its three standard
// handles), and nothing else. (Of its own it holds its current folder, which
// is its program's.)
TEST(Decoder, HoldsOnlyThePictureTheFrameAndNowhere) {
  ScopedDir dir;
  const std::string picture = CardPicture(dir);
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE held = CreateFileW(Wide(dir.File("held.txt")).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                            &inheritable, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ScopedSetting probe(kProbeVariable, "handles");
  Finished finished(ProbeDecoder(), picture);
  CloseHandle(held);
  ASSERT_EQ(finished.outcome, FrameOutcome::FrameReady);
  const std::vector<std::string> lines = Lines(reinterpret_cast<const char*>(finished.frame.data()));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{"std char", "std char", "std char"}));
  std::vector<std::string> inherited;
  for (auto line = lines.begin() + 3; line != lines.end(); ++line) {
    const std::string held_by = line->substr(line->find(' ') + 1);
    EXPECT_EQ(held_by.find("held.txt"), std::string::npos) << *line;
    if (held_by.rfind("inherited ", 0) == 0) {
      inherited.push_back(held_by.substr(std::strlen("inherited ")));
    }
  }
  ASSERT_EQ(inherited.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_NE(inherited[0].find("card.png"), std::string::npos) << inherited[0];
  EXPECT_EQ(inherited[1], "disk ") << "the section, which Wine gives a file type";
  EXPECT_EQ(inherited[2].find("char "), 0u) << inherited[2];
}

// Kill on job close: a tool killed while its decoder works leaves no
// decoder behind.
TEST(Decoder, EndsWithTheToolKilledWhileItDecodes) {
  ScopedDir dir;
  ScopedSetting probe(kProbeVariable, "hang");
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  std::wstring line = L"holder \"" + Wide(CardPicture(dir)) + L"\"";
  const std::wstring holder = ProgramBesideThisOne(kDecodeHolderName);
  PROCESS_INFORMATION started = {};
  ASSERT_TRUE(CreateProcessW(holder.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &started));
  CloseHandle(write_end);
  char number[32] = {};
  DWORD got = 0;
  const BOOL read = ReadFile(read_end, number, sizeof(number) - 1, &got, nullptr);
  CloseHandle(read_end);
  const long decoder = std::atol(number);
  ASSERT_TRUE(read && decoder > 0) << number;
  HANDLE watched = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(decoder));
  ASSERT_NE(watched, nullptr);
  EXPECT_EQ(WaitForSingleObject(watched, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still decoding";
  TerminateProcess(started.hProcess, 1);
  WaitForSingleObject(started.hProcess, INFINITE);
  EXPECT_EQ(WaitForSingleObject(watched, kGoneWaitMilliseconds), WAIT_OBJECT_0);
  CloseHandle(watched);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
}

}  // namespace
