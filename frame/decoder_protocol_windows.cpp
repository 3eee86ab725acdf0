#include "decoder_protocol_windows.h"

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <limits>

namespace {

// The decoder reports its outcome's place in this table, added to a base
// far from the codes that a C runtime (1 for exit, 3 for abort), Windows
// (exception codes) or a job's end give, so that no other way of ending
// reads as a report.
constexpr FrameOutcome kDecoderOutcomes[] = {FrameOutcome::FrameReady,
                                             FrameOutcome::ImageNotLoadable,
                                             FrameOutcome::ImageWrongSize,
                                             FrameOutcome::ImageNotConvertible};
constexpr DWORD kReportBase = 0x56440000;
constexpr DWORD kUnconfined = kReportBase + 0xFF;
// The program, two handles, the name, the task, the block's size.
constexpr int kDecoderArguments = 6;
constexpr int kNumberBase = 10;

// The built-in tasks' names on the command line.
struct TaskWord {
  BuiltInTask task;
  const wchar_t* word;
};
constexpr TaskWord kTaskWords[] = {{BuiltInTask::DecodeFrame, L"frame"},
                                   {BuiltInTask::FitRequestedPicture, L"fit"}};

constexpr wchar_t kHexDigits[] = L"0123456789abcdef";
constexpr int kBitsPerDigit = 4;
constexpr unsigned kDigitMask = 0xF;

std::wstring HandleText(HANDLE handle) {
  return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle));
}

// A decimal number above 0 that fits a pointer, written plainly.
bool ParseCount(const wchar_t* text, std::uintptr_t& count) {
  wchar_t* end = nullptr;
  errno = 0;
  const unsigned long long value = std::wcstoull(text, &end, kNumberBase);
  if (end == text || *end != L'\0' || value == 0 || text[0] == L'-' || errno == ERANGE ||
      value > std::numeric_limits<std::uintptr_t>::max()) {
    return false;
  }
  count = static_cast<std::uintptr_t>(value);
  return true;
}

bool ParseHandle(const wchar_t* text, HANDLE& handle) {
  std::uintptr_t value = 0;
  if (!ParseCount(text, value)) {
    return false;
  }
  handle = reinterpret_cast<HANDLE>(value);
  return true;
}

bool ParseBlockBytes(const wchar_t* text, std::size_t& bytes) {
  std::uintptr_t value = 0;
  if (!ParseCount(text, value)) {
    return false;
  }
  bytes = value;
  return true;
}

const wchar_t* TaskWordOf(BuiltInTask task) {
  for (const TaskWord& entry : kTaskWords) {
    if (entry.task == task) {
      return entry.word;
    }
  }
  return L"";  // no task: refused by the decoder
}

bool ParseTask(const wchar_t* word, BuiltInTask& task) {
  for (const TaskWord& entry : kTaskWords) {
    if (std::wcscmp(entry.word, word) == 0) {
      task = entry.task;
      return true;
    }
  }
  return false;
}

// The name's bytes in hexadecimal, quoted so that an empty name stays an
// argument: the decoder gets exactly the tool's bytes, with no code page
// between them and no character that the command line treats specially.
std::wstring HexOf(const std::string& bytes) {
  std::wstring hex = L"\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kHexDigits[byte >> kBitsPerDigit];
    hex += kHexDigits[byte & kDigitMask];
  }
  return hex + L"\"";
}

int DigitValue(wchar_t digit) {
  const wchar_t* found = std::wcschr(kHexDigits, digit);
  return digit != L'\0' && found != nullptr ? static_cast<int>(found - kHexDigits) : -1;
}

bool BytesOfHex(const wchar_t* hex, std::string& bytes) {
  bytes.clear();
  for (; hex[0] != L'\0'; hex += 2) {
    const int high = DigitValue(hex[0]);
    const int low = DigitValue(hex[1]);
    if (high < 0 || low < 0) {
      return false;
    }
    bytes += static_cast<char>((high << kBitsPerDigit) | low);
  }
  return true;
}

}  // namespace

// The program's path is quoted whole: the C runtime reads the first
// argument up to the closing quote, and a path holds no quote.
std::wstring DecoderCommandLine(const std::wstring& program, const DecoderCommand& command) {
  return L"\"" + program + L"\" " + HandleText(command.picture) + L" " +
         HandleText(command.section) + L" " + HexOf(command.name) + L" " +
         TaskWordOf(command.task) + L" " + std::to_wstring(command.block_bytes);
}

bool ParseDecoderCommand(int argc, const wchar_t* const* argv, DecoderCommand& command) {
  return argc == kDecoderArguments && ParseHandle(argv[1], command.picture) &&
         ParseHandle(argv[2], command.section) && BytesOfHex(argv[3], command.name) &&
         ParseTask(argv[4], command.task) && ParseBlockBytes(argv[5], command.block_bytes);
}

DWORD ExitCodeOf(FrameOutcome outcome) {
  for (std::size_t i = 0; i < std::size(kDecoderOutcomes); ++i) {
    if (kDecoderOutcomes[i] == outcome) {
      return kReportBase + static_cast<DWORD>(i);
    }
  }
  return kUnconfined;
}

DWORD UnconfinedExitCode() { return kUnconfined; }

bool OutcomeOfExitCode(DWORD code, FrameOutcome& outcome) {
  if (code < kReportBase || code - kReportBase >= std::size(kDecoderOutcomes)) {
    return false;
  }
  outcome = kDecoderOutcomes[code - kReportBase];
  return true;
}
