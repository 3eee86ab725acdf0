// The confined decode under Windows: a decoder program of its own, started
// confined (decoder_launch_windows.h), which inherits the picture and the
// FrameBuffer's section and reports its outcome as its exit code.
#include <windows.h>
// After windows.h, so that FreeImage's header takes Windows' own types.
#include "confined_decode_windows.h"

#include <new>

#include "decoder_launch_windows.h"
#include "frame_layout.h"

struct DecoderProcess {
  HANDLE job = nullptr;      // closing it ends the decoder, whatever it does
  HANDLE process = nullptr;  // null when the picture could not be opened
  DWORD id = 0;
  bool reported = false;  // the decoder reported, so it has ended by itself
  ULONGLONG deadline = 0;  // GetTickCount64's count
};

namespace {

// The code a decoder ended by the tool ends with; it is no report.
constexpr UINT kEndedByTool = 0xC0000001;  // Windows' code for an unsuccessful end

void CloseIfOpen(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
  handle = nullptr;
}

// The shared block (for the tool the FrameBuffer, kFrameBufferBytes): a
// zero-filled section of `bytes` mapped into the caller, and a handle to it
// for the decoder that can map it and do nothing more, inheritable. The
// view keeps the section alive. Blocks are far below 4 GiB.
std::uint8_t* TakeFrameBuffer(std::size_t bytes, HANDLE& shared) {
  HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(bytes), nullptr);
  if (section == nullptr) {
    return nullptr;
  }
  void* view = MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, bytes);
  const BOOL duplicated =
      view != nullptr && DuplicateHandle(GetCurrentProcess(), section, GetCurrentProcess(),
                                         &shared, FILE_MAP_READ | FILE_MAP_WRITE, TRUE, 0);
  CloseHandle(section);
  if (duplicated == FALSE && view != nullptr) {
    UnmapViewOfFile(view);
    view = nullptr;
  }
  return static_cast<std::uint8_t*>(view);
}

std::wstring Widened(const char* text) {
  const int wide = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (wide <= 0) {
    return std::wstring();
  }
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, result.data(), wide);
  result.pop_back();  // the terminating zero
  return result;
}

// A path Windows' calls take whatever its length: one of MAX_PATH or more
// only in its full, verbatim form.
std::wstring UsablePath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed < MAX_PATH || path.rfind(L"\\\\?\\", 0) == 0) {
    return path;
  }
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) {
    return path;
  }
  full.resize(length);
  if (full.rfind(L"\\\\", 0) == 0) {
    return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
  }
  return L"\\\\?\\" + full;
}

// The picture, read-only, shared for reading only, so that nobody writes it
// while it is decoded; inheritable, for the decoder alone.
HANDLE OpenPicture(const char* path) {
  const std::wstring wide = Widened(path);
  if (wide.empty()) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  return CreateFileW(UsablePath(wide).c_str(), GENERIC_READ, FILE_SHARE_READ, &inheritable, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the decoder on the opened picture; the tool keeps none of the
// handles it gave.
bool StartDecoder(const std::wstring& program, DecoderCommand& command,
                  const DecoderLimits& limits, DecoderProcess& decoder) {
  decoder.job = MakeDecoderJob(limits);
  PROCESS_INFORMATION started = {};
  const bool launched =
      decoder.job != nullptr && LaunchDecoder(program, command, decoder.job, started);
  if (launched) {
    CloseHandle(started.hThread);
    decoder.process = started.hProcess;
    decoder.id = started.dwProcessId;
  }
  return launched;
}

// The decoder's end, its deadline or the interrupt, whichever comes first.
// True when the decoder ended by then.
bool WaitForDecoder(const DecoderProcess& decoder, RunInterrupt interrupt, bool& interrupted) {
  const ULONGLONG now = GetTickCount64();
  const DWORD left = now < decoder.deadline ? static_cast<DWORD>(decoder.deadline - now) : 0;
  HANDLE waited[2] = {decoder.process, reinterpret_cast<HANDLE>(interrupt)};
  const DWORD count = interrupt == kNoInterrupt ? 1 : 2;
  const DWORD woken = WaitForMultipleObjects(count, waited, FALSE, left);
  interrupted = woken == WAIT_OBJECT_0 + 1;
  return woken == WAIT_OBJECT_0;
}

bool ReadReport(const DecoderProcess& decoder, FrameOutcome& outcome) {
  DWORD code = 0;
  return GetExitCodeProcess(decoder.process, &code) != FALSE && OutcomeOfExitCode(code, outcome);
}

// Makes the block, with the job's request in its last bytes, and starts
// the decoder on the job's task.
DecodeStart StartJob(const std::wstring& program, const char* path, const DecoderJob& job,
                     PreparedFrame& prepared) {
  DecoderCommand command;
  command.task = job.built_in;
  command.block_bytes = job.block_bytes;
  prepared.frame = TakeFrameBuffer(job.block_bytes, command.section);
  if (prepared.frame == nullptr) {
    return DecodeStart::FrameNotAllocated;
  }
  PutJobRequest(job, prepared);
  prepared.decoder = new (std::nothrow) DecoderProcess;
  if (prepared.decoder == nullptr) {
    CloseIfOpen(command.section);
    return DecodeStart::DecoderNotStarted;
  }
  DecoderProcess& decoder = *prepared.decoder;
  decoder.deadline =
      GetTickCount64() + static_cast<ULONGLONG>(job.limits.deadline_milliseconds);
  command.picture = OpenPicture(path);
  command.name = path;
  // A picture that cannot be opened starts no decoder and reads as one
  // that cannot be loaded, as a decoder would have found.
  const bool started = command.picture == INVALID_HANDLE_VALUE ||
                       StartDecoder(program, command, job.limits, decoder);
  CloseIfOpen(command.picture);
  CloseIfOpen(command.section);
  return started ? DecodeStart::Started : DecodeStart::DecoderNotStarted;
}

}  // namespace

DecodeStart StartPrepareFrame(const char* path, PreparedFrame& prepared) {
  return StartPrepareFrameWith(DecoderProgramBesideTool(), path, prepared);
}

DecodeStart StartPrepareFrameWith(const std::wstring& program, const char* path,
                                  PreparedFrame& prepared) {
  return StartJob(program, path, DecoderJob{}, prepared);
}

// The job's task by its name in the decoder program beside the caller:
// `job.task` itself is code of the caller's, which a program of its own
// cannot be handed.
DecodeStart StartDecoderJob(const char* path, const DecoderJob& job, PreparedFrame& prepared) {
  return StartJob(DecoderProgramBesideTool(), path, job, prepared);
}

FrameOutcome PrepareFrame(PreparedFrame& prepared, RunInterrupt interrupt) {
  DecoderProcess* decoder = prepared.decoder;
  FrameOutcome outcome = FrameOutcome::ImageNotLoadable;
  if (decoder != nullptr && decoder->process != nullptr) {
    decoder->reported = WaitForDecoder(*decoder, interrupt, prepared.interrupted) &&
                        ReadReport(*decoder, outcome);
  }
  prepared.outcome = decoder != nullptr && decoder->reported ? outcome
                                                             : FrameOutcome::ImageNotLoadable;
  return prepared.outcome;
}

// A decoder that never reported is ended with its job and waited for, so
// that it is gone when this returns; closing the job would end it as well,
// a moment later.
void ReleaseFrame(PreparedFrame& prepared) {
  if (DecoderProcess* decoder = prepared.decoder) {
    if (decoder->process != nullptr && !decoder->reported) {
      TerminateJobObject(decoder->job, kEndedByTool);
      WaitForSingleObject(decoder->process, kDecoderEndWaitMilliseconds);
    }
    CloseIfOpen(decoder->process);
    CloseIfOpen(decoder->job);
    delete decoder;
  }
  if (prepared.frame != nullptr) {
    UnmapViewOfFile(prepared.frame);
  }
  prepared = PreparedFrame{};
}

long DecoderProcessId(const PreparedFrame& prepared) {
  return prepared.decoder != nullptr ? static_cast<long>(prepared.decoder->id) : 0;
}
