// The built Windows tool with the stand-in VANTREL_lib.dll, as a user runs
// it under Windows: standard output byte for byte in text mode (every "\n"
// written as CR LF), exit codes, the library's call trace, what reached the
// virtual displays, missing standard handles, a name outside any ANSI code
// page, hostile pictures, and the tool killed while its decoder works.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "frame_layout.h"
#include "library_trace.h"
#include "test_files.h"
#include "test_images.h"
#include "tool_process_windows.h"
#include "tool_run.h"

namespace {

using Clock = std::chrono::steady_clock;

// The calls of a trace without their results.
std::vector<std::string> Calls(const std::vector<std::string>& trace) {
  std::vector<std::string> calls;
  for (const std::string& line : trace) {
    calls.push_back(line.substr(0, line.find(" = ")));
  }
  return calls;
}

std::vector<std::string> CallsOf(std::initializer_list<std::size_t> steps) {
  std::vector<std::string> calls;
  for (std::size_t step : steps) {
    calls.push_back(Calls(ShownTrace())[step]);
  }
  return calls;
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(std::filesystem::u8path(path));
}

class Tool : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_TRUE(WritePpm(card, MakeTestCard(kFrameWidth, kFrameHeight))); }
  std::vector<std::string> Env(std::optional<std::string> displays) const {
    std::vector<std::string> env = {"VANTREL_TRACE=" + trace};
    if (displays) {
      env.push_back("VANTREL_DISPLAYS=" + *displays);
    }
    return env;
  }
  ToolRun Run(const std::vector<std::string>& args, std::optional<std::string> displays) {
    std::filesystem::remove(trace);
    return RunTool(args, Env(displays));
  }
  std::vector<std::string> Trace() const { return ReadLines(trace); }

  ScopedDir dir;
  const std::string card = dir.File("card.ppm");
  const std::string trace = dir.File("trace");
  const std::string raw = dir.File("shown.raw");
};

// One run of the table: what the tool is given and what it must answer.
struct MessageCase {
  const char* name;
  std::vector<std::string> args;        // "@" stands for the test card, "@/x" for a file beside it
  std::optional<std::string> displays;  // "@" stands for a raw: display in the test's folder
  std::string out;                      // "@" stands for the first argument
  int status;
  std::vector<std::string> calls;
  bool complaint = false;  // the library complains on standard error (its own text)
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

std::string Expand(const std::string& text, const std::string& at) {
  std::string expanded = text;
  for (std::size_t i = expanded.find('@'); i != std::string::npos; i = expanded.find('@', i)) {
    expanded.replace(i, 1, at);
    i += at.size();
  }
  return expanded;
}

class Message : public Tool, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(Message, IsWrittenByteForByteWithItsStatusAndCalls) {
  const MessageCase& c = GetParam();
  ASSERT_TRUE(WriteBytes(dir.File("garbage.bmp"), std::vector<std::uint8_t>(100, 7)));
  ASSERT_TRUE(WritePpm(dir.File("wide.ppm"), MakeTestCard(481, 272)));
  std::vector<std::string> args;
  for (const std::string& a : c.args) {
    args.push_back(a == "@" ? card : a.rfind("@/", 0) == 0 ? dir.File(a.substr(2)) : a);
  }
  std::optional<std::string> displays = c.displays;
  if (displays) {
    displays = Expand(*displays, "raw:" + raw);
  }
  const ToolRun run = Run(args, displays);
  EXPECT_EQ(run.out, Expand(c.out, args.empty() ? "" : args[0]));
  EXPECT_EQ(run.err.empty(), !c.complaint) << run.err;
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(Calls(Trace()), c.calls);
  EXPECT_EQ(Exists(raw), c.status == 0) << "drawn only when the run shows the picture";
}

const std::string kShown = "Showing file: @\r\n";
const std::vector<std::string> kEveryCall = Calls(ShownTrace());
const std::vector<std::string> kCountOnly = {"VANTREL_GetNumberOfDisplays()"};

INSTANTIATE_TEST_SUITE_P(
    Table, Message,
    ::testing::Values(
        MessageCase{"Shown", {"@"}, "@", kShown, 0, kEveryCall},
        MessageCase{
            "ArgumentsBeyondTheFirstIgnored", {"@", "ignored", "too"}, "@", kShown, 0, kEveryCall},
        MessageCase{"Usage",
                    {},
                    "@",
                    "Give the file name as a parameter.\r\n"
                    "Example: vantrel_showimage myimage.bmp\r\n",
                    2,
                    {}},
        MessageCase{"TooLong",
                    {std::string(1024, 'a')},
                    "@",
                    "File name is too long (at most 1023 bytes)\r\n",
                    2,
                    {}},
        MessageCase{
            "EmptyDisplayList", {"@"}, "", kShown + "No displays found\r\n\r", 1, kCountOnly},
        MessageCase{"NoDisplayList",
                    {"@"},
                    std::nullopt,
                    kShown + "No displays found\r\n\r",
                    1,
                    kCountOnly},
        MessageCase{"UnknownDisplayKind",
                    {"@"},
                    "nosuchkind:x",
                    kShown + "No displays found\r\n\r",
                    1,
                    kCountOnly,
                    true},
        MessageCase{"OpenFailed",
                    {"@"},
                    "@,open=0",
                    kShown + "Unable to open display\r\n\r",
                    1,
                    kEveryCall},
        MessageCase{
            "Missing", {"@/missing.png"}, "@", kShown + "NULL dib?\r\n", 1, CallsOf({0, 1, 2, 6})},
        MessageCase{"Empty", {""}, "@", kShown + "NULL dib?\r\n", 1, CallsOf({0, 1, 2, 6})},
        MessageCase{
            "Garbage", {"@/garbage.bmp"}, "@", kShown + "NULL dib?\r\n", 1, CallsOf({0, 1, 2, 6})},
        MessageCase{"WrongSize",
                    {"@/wide.ppm"},
                    "@",
                    kShown + "Image size needs to be 480 x 272 pixels",
                    1,
                    CallsOf({0, 1, 2, 6})},
        MessageCase{"OpenFailedThenMissing",
                    {"@/missing.png"},
                    "@,open=0",
                    kShown + "Unable to open display\r\n\rNULL dib?\r\n",
                    1,
                    CallsOf({0, 1, 2, 6})}),
    [](const auto& test) { return std::string(test.param.name); });

// Only display 0 is drawn on, with the frame exactly as handed over.
TEST_F(Tool, DrawsTheExpectedFrameOnDisplayZeroOnly) {
  const std::string second = dir.File("second.raw");
  const ToolRun run = Run({card}, "raw:" + raw + ";raw:" + second);
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(ReadBytes(raw) == ExpectedFrame(MakeTestCard(kFrameWidth, kFrameHeight)));
  EXPECT_FALSE(Exists(second));
}

// 1023 bytes is the longest path the tool takes, and it is used whole,
// though it is far beyond what Windows calls a path's longest.
TEST_F(Tool, ShowsAPictureNamedByAPathOf1023Bytes) {
  std::string padding(1023 - card.size(), '/');
  for (std::size_t i = 1; i + 1 < padding.size(); i += 2) {
    padding[i] = '.';  // "/./././" ... names the same folder
  }
  const std::string longest = dir.path + padding + card.substr(dir.path.size());
  ASSERT_EQ(longest.size(), 1023u);
  const ToolRun run = Run({longest}, "raw:" + raw);
  EXPECT_EQ(run.out, "Showing file: " + longest + "\r\n");
  EXPECT_EQ(run.status, 0);
}

// The 1023-byte limit counts bytes: a name of two-byte letters is refused at
// 1024 bytes, however few letters that is.
TEST_F(Tool, CountsTheLimitInBytes) {
  std::string name;
  while (name.size() < 1024) {
    name += "\xce\xa9";  // GREEK CAPITAL LETTER OMEGA, two bytes
  }
  const ToolRun run = Run({name}, "raw:" + raw);
  EXPECT_EQ(run.out, "File name is too long (at most 1023 bytes)\r\n");
  EXPECT_EQ(run.status, 2);
}

// Under the UTF-8 code page the narrow path names any file: letters of
// Greek, of Japanese and a dash, none of them in one ANSI code page.
TEST_F(Tool, ShowsAPictureWhoseNameIsOutsideLatin1) {
  const std::string named = dir.File("\xce\xa9mega\xe2\x80\x94\xe6\x97\xa5\xe6\x9c\xac.ppm");
  std::filesystem::copy_file(std::filesystem::u8path(card), std::filesystem::u8path(named));
  const ToolRun run = Run({named}, "raw:" + raw);
  EXPECT_EQ(run.out, "Showing file: " + named + "\r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(ReadBytes(raw) == ExpectedFrame(MakeTestCard(kFrameWidth, kFrameHeight)));
}

// A handle opened for reading only: every write to it fails.
HANDLE OpenForReading(const std::string& path) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherited, OPEN_EXISTING, 0, nullptr);
}

HANDLE OpenForWriting(const std::string& path) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                     0, nullptr);
}

// With any of the standard handles missing, the picture is still shown, and
// the tool's output never lands in the library's trace, the first file the
// run opens.
TEST_F(Tool, MissingStandardHandlesStillShowThePicture) {
  const std::vector<std::uint8_t> expected = ExpectedFrame(MakeTestCard(kFrameWidth, kFrameHeight));
  for (unsigned missing = 1; missing < 8; ++missing) {
    SCOPED_TRACE("missing handles mask " + std::to_string(missing));
    std::filesystem::remove(raw);
    std::filesystem::remove(trace);
    const std::string out = dir.File("out");
    HANDLE null_device = OpenNullDevice();
    HANDLE out_file = OpenForWriting(out);
    ASSERT_NE(out_file, INVALID_HANDLE_VALUE);
    ToolHandles handles = {null_device, out_file, null_device};
    HANDLE* slots[3] = {&handles.in, &handles.out, &handles.err};
    for (unsigned h = 0; h < 3; ++h) {
      if ((missing & (1u << h)) != 0) {
        *slots[h] = nullptr;
      }
    }
    ToolProcess tool = StartTool({card}, Env("raw:" + raw), handles);
    CloseHandle(out_file);
    CloseHandle(null_device);
    EXPECT_EQ(FinishTool(tool, kHangGuard), 0);
    EXPECT_TRUE(ReadBytes(raw) == expected);
    const std::vector<std::string> lines = Trace();
    EXPECT_EQ(lines, ShownTrace());
    EXPECT_EQ(ReadText(out), handles.out == nullptr ? "" : "Showing file: " + card + "\r\n");
  }
}

// Output that cannot be written is a failure, said once on standard error.
TEST_F(Tool, UnwritableStandardOutputFailsTheRun) {
  const std::string unwritable = dir.File("read-only");
  const std::string err = dir.File("err");
  ASSERT_TRUE(WriteBytes(unwritable, {}));
  HANDLE null_device = OpenNullDevice();
  HANDLE out = OpenForReading(unwritable);
  HANDLE err_file = OpenForWriting(err);
  ToolProcess tool = StartTool({card}, Env("raw:" + raw), {null_device, out, err_file});
  for (HANDLE h : {null_device, out, err_file}) {
    CloseHandle(h);
  }
  EXPECT_EQ(FinishTool(tool, kHangGuard), 1);
  // The reason is the C runtime's text for the failed write.
  const std::string said = ReadText(err);
  const std::string prefix = "vantrel_showimage: cannot write to standard output: ";
  EXPECT_EQ(said.substr(0, prefix.size()), prefix) << said;
  EXPECT_EQ(Lines(said).size(), 1u) << said;
  EXPECT_EQ(said.substr(said.size() - 2), "\r\n");
  EXPECT_TRUE(ReadBytes(raw) == ExpectedFrame(MakeTestCard(kFrameWidth, kFrameHeight)));
}

// An empty PICT file keeps the decoder busy until its CPU limit or the
// deadline, seconds later. Killed meanwhile, the tool leaves no decoder
// behind: closing its job object on the tool's death ends it.
TEST_F(Tool, KilledWhileDecodingLeavesNoDecoder) {
  const std::string stalling = dir.File("stalling.pct");
  ASSERT_TRUE(WriteBytes(stalling, {}));
  HANDLE null_device = OpenNullDevice();
  ToolProcess tool =
      StartTool({stalling}, Env("raw:" + raw), {null_device, null_device, null_device});
  CloseHandle(null_device);
  ASSERT_NE(tool.process, nullptr);
  ASSERT_TRUE(WaitForTheOpen(trace)) << "the display was never opened";
  std::vector<HANDLE> decoders;
  for (DWORD id : ChildrenOf(tool.id)) {
    if (HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, id)) {
      decoders.push_back(child);
    }
  }
  ASSERT_EQ(decoders.size(), 1u) << "no decoder runs";
  ASSERT_EQ(WaitForSingleObject(decoders[0], 200), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the decoder is not stalled on the picture";
  TerminateProcess(tool.process, 9);
  FinishTool(tool, kHangGuard);
  EXPECT_TRUE(EndsWithin(decoders[0], kSoonerThanTheDecodeLimits))
      << "the decoder outlived the tool";
  CloseHandle(decoders[0]);
}

// A GIF whose only image declares 65535 x 65535 pixels over one empty code
// block: FreeImage cannot read its size from a header alone.
std::vector<std::uint8_t> GiantGif() {
  return {'G',  'I',  'F',  '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
          0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,  // descriptor
          0x08, 0x02, 0x00, 0x01, 0x00, 0x3B};
}

// Each run ends within the decode deadline with an answer (a message, or the
// picture shown after all), prints nothing on standard error and closes the
// display.
void ExpectAnAnswerAndTheDisplayClosed(Tool& tool, const std::string& path) {
  const auto started = Clock::now();
  const ToolRun run = tool.Run({path}, "raw:" + tool.raw);
  EXPECT_LT(Clock::now() - started, kPastTheDeadline) << "no deadline ended the decode";
  const std::string announced = "Showing file: " + path + "\r\n";
  const bool refused =
      run.status == 1 && (run.out == announced + "NULL dib?\r\n" ||
                          run.out == announced + "Image size needs to be 480 x 272 pixels");
  const bool shown = run.status == 0 && run.out == announced;  // a picture after all
  EXPECT_TRUE(refused || shown) << run.status << " " << run.out;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = tool.Trace();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "VANTREL_Close(cfg) = 0");
}

struct HostileCase {
  const char* name;
  const char* file;
  std::vector<std::uint8_t> bytes;
  const char* made = nullptr;  // instead of `bytes`, a file the build made
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileFile : public Tool, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFile, EndsWithAnAnswerAndTheDisplayClosed) {
  const std::string path = dir.File(GetParam().file);
  if (GetParam().made != nullptr) {
    const auto made =
        std::filesystem::u8path(HostPath(VANTREL_HOSTILE_FILES "/") + GetParam().made);
    if (!std::filesystem::exists(made)) {
      GTEST_SKIP() << "the build made no " << GetParam().made << " (ImageMagick missing?)";
    }
    std::filesystem::copy_file(made, std::filesystem::u8path(path));
  } else {
    ASSERT_TRUE(WriteBytes(path, GetParam().bytes));
  }
  ExpectAnAnswerAndTheDisplayClosed(*this, path);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile,
                         ::testing::Values(
                             // Each of these loops for ever in the decoder.
                             HostileCase{"EmptyPict", "empty.pct", {}},
                             HostileCase{"TwoByteWbmp", "two.wbmp", {0, 0}},
                             HostileCase{"GiantGif", "giant.gif", GiantGif()},
                             HostileCase{"SixteenBitPsd", "deep.psd", {}, "deep.psd"}),
                         [](const auto& test) { return std::string(test.param.name); });

// A pipe that nobody writes blocks the decoder's read for ever without
// using any processor time: only the deadline ends it.
TEST_F(Tool, PipeWithoutWriterEndsWithAnAnswerAndTheDisplayClosed) {
  const std::string pipe = "\\\\.\\pipe\\vantrel-hostile-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(Wide(pipe).c_str(), PIPE_ACCESS_OUTBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  ExpectAnAnswerAndTheDisplayClosed(*this, pipe);
  CloseHandle(server);
}

}  // namespace
