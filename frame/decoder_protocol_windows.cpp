#include "decoder_protocol_windows.h"

#include <cstdint>
#include <cwchar>
#include <iterator>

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
constexpr int kDecoderArguments = 4;  // the program, two handles, the name
constexpr int kNumberBase = 10;

// One argument as the C runtime splits command lines: backslashes are
// literal except before a quote, where each one needs an escape.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::wstring HandleText(HANDLE handle) {
  return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle));
}

bool ParseHandle(const wchar_t* text, HANDLE& handle) {
  wchar_t* end = nullptr;
  const unsigned long long value = std::wcstoull(text, &end, kNumberBase);
  if (end == text || *end != L'\0' || value == 0) {
    return false;
  }
  handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
  return true;
}

std::wstring Widened(const std::string& text) {
  const int size = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(wide > 0 ? wide : 0), L'\0');
  if (wide > 0) {
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, result.data(), wide);
  }
  return result;
}

std::string Narrowed(const wchar_t* text) {
  const int narrow = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (narrow <= 1) {
    return std::string();
  }
  std::string result(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, result.data(), narrow, nullptr, nullptr);
  result.pop_back();  // the terminating zero
  return result;
}

}  // namespace

std::wstring DecoderCommandLine(const std::wstring& program, const DecoderCommand& command) {
  std::wstring line;
  AppendQuoted(line, program);
  line += L' ' + HandleText(command.picture) + L' ' + HandleText(command.section) + L' ';
  AppendQuoted(line, Widened(command.name));
  return line;
}

bool ParseDecoderCommand(int argc, const wchar_t* const* argv, DecoderCommand& command) {
  if (argc != kDecoderArguments || !ParseHandle(argv[1], command.picture) ||
      !ParseHandle(argv[2], command.section)) {
    return false;
  }
  command.name = Narrowed(argv[3]);
  return true;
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
