// A build of the decoder program that runs a probe in place of the decode,
// under all the decoder's restrictions: the task named by VANTREL_PROBE.
#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decoder_process_windows.h"
#include "decoder_protocol_windows.h"
#include "frame_decode.h"

namespace {

// Ends by an access violation, as a decoder that a file took over might.
FrameOutcome Crash(const FreeImageCalls&, std::FILE*, const char*, std::uint8_t*) {
  RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
  return FrameOutcome::FrameReady;
}

// Never ends by itself.
FrameOutcome Hang(const FreeImageCalls&, std::FILE*, const char*, std::uint8_t*) {
  for (volatile unsigned long spins = 0;; spins = spins + 1) {
  }
}

// The C runtime's abort ends the process with code 3.
FrameOutcome Abort(const FreeImageCalls&, std::FILE*, const char*, std::uint8_t*) {
  std::abort();
}

// The name as given, in the frame.
FrameOutcome Name(const FreeImageCalls&, std::FILE*, const char* name, std::uint8_t* frame) {
  std::memcpy(frame, name, std::strlen(name) + 1);
  return FrameOutcome::FrameReady;
}

// What a probe that tries a forbidden thing answers: a frame when it went
// through.
FrameOutcome Through(bool went_through) {
  return went_through ? FrameOutcome::FrameReady : FrameOutcome::ImageNotConvertible;
}

// Writes through the inherited picture handle, which is read-only.
FrameOutcome WritePicture(const FreeImageCalls&, std::FILE* picture, const char*, std::uint8_t*) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(picture)));
  DWORD written = 0;
  return Through(WriteFile(handle, "x", 1, &written, nullptr) != FALSE);
}

// Opens the picture again by its name, for writing.
FrameOutcome ReopenPicture(const FreeImageCalls&, std::FILE*, const char* name, std::uint8_t*) {
  HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  return Through(handle != INVALID_HANDLE_VALUE);
}

// Maps the inherited section executable, found on the decoder's own
// command line; the handle allows reading and writing only.
FrameOutcome MapSectionExecutable(const FreeImageCalls&, std::FILE*, const char*, std::uint8_t*) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  DecoderCommand command;
  const bool parsed = argv != nullptr && ParseDecoderCommand(argc, argv, command);
  LocalFree(argv);
  return Through(parsed && MapViewOfFile(command.section, FILE_MAP_READ | FILE_MAP_EXECUTE, 0, 0,
                                         0) != nullptr);
}

std::string TypeName(DWORD type) {
  switch (type) {
    case FILE_TYPE_DISK:
      return "disk";
    case FILE_TYPE_CHAR:
      return "char";
    case FILE_TYPE_PIPE:
      return "pipe";
    default:
      return "other";
  }
}

// For a disk file, its path; empty otherwise.
std::string FilePath(HANDLE handle) {
  wchar_t path[MAX_PATH * 4] = {};
  const DWORD length = GetFinalPathNameByHandleW(handle, path, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= MAX_PATH * 4) {
    return std::string();
  }
  char narrow[MAX_PATH * 16] = {};
  WideCharToMultiByte(CP_UTF8, 0, path, -1, narrow, sizeof(narrow), nullptr, nullptr);
  return narrow;
}

// Every handle the process holds that has a file type (files, devices,
// pipes; sections too, under Wine), as "VALUE inherited|own TYPE PATH" lines
// in the frame, the standard handles first as "std TYPE" lines. It asks about each handle value in turn, which
// only Wine allows: Windows' strict handle checks, which the decoder is
// made with, end a process at its first use of a value it does not hold.
FrameOutcome Handles(const FreeImageCalls&, std::FILE*, const char*, std::uint8_t* frame) {
  std::string listing;
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    listing += "std " + TypeName(GetFileType(GetStdHandle(which))) + "\n";
  }
  constexpr std::uintptr_t kHighestHandle = 0x4000;
  for (std::uintptr_t value = 4; value < kHighestHandle; value += 4) {
    HANDLE handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (GetHandleInformation(handle, &flags) == FALSE) {
      continue;
    }
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN) {
      continue;
    }
    const char* inherited = (flags & HANDLE_FLAG_INHERIT) != 0 ? "inherited" : "own";
    listing += std::to_string(value) + " " + inherited + " " + TypeName(type) + " " +
               FilePath(handle) + "\n";
  }
  std::memcpy(frame, listing.c_str(), std::min(listing.size() + 1, kFrameBytes));
  return FrameOutcome::FrameReady;
}

struct Probe {
  const char* name;
  DecodeTask task;
};
constexpr Probe kProbes[] = {
    {"crash", Crash},         {"hang", Hang},     {"abort", Abort},
    {"name", Name},           {"handles", Handles}, {"write-picture", WritePicture},
    {"reopen-picture", ReopenPicture}, {"map-section-executable", MapSectionExecutable},
    {"decode", DecodeFrame}};

DecodeTask ChosenTask() {
  const char* chosen = std::getenv("VANTREL_PROBE");
  for (const Probe& probe : kProbes) {
    if (chosen != nullptr && std::strcmp(chosen, probe.name) == 0) {
      return probe.task;
    }
  }
  return DecodeFrame;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  return static_cast<int>(RunDecoder(argc, argv, ChosenTask()));
}
