#include <windows.h>
// After windows.h, so that FreeImage's header takes Windows' own types.
#include "decoder_process_windows.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "decoder_protocol_windows.h"
#include "frame_layout.h"

namespace {

// No dialog for a crash or a file that cannot be read, whatever the tool's
// own error mode was.
constexpr UINT kNoDialogs = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;

// A crash ends the process at once with its exception's code, which reads
// as no report: no error reporting, no debugger started, no dialog.
LONG WINAPI EndAtOnce(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

// The rights that would stop FreeImage from loading are given up only once it
// is loaded, before the picture is read: the C runtime's start-up and
// FreeImage's own load rewrite code pages (pseudo relocations), which a ban on
// dynamic code forbids; and no call into the window manager is made after
// that. The other restrictions the tool set when it made the process.
bool LowerRights() {
  PROCESS_MITIGATION_DYNAMIC_CODE_POLICY dynamic_code = {};
  dynamic_code.ProhibitDynamicCode = 1;
  PROCESS_MITIGATION_SYSTEM_CALL_DISABLE_POLICY window_manager = {};
  window_manager.DisallowWin32kSystemCalls = 1;
  return SetProcessMitigationPolicy(ProcessDynamicCodePolicy, &dynamic_code,
                                    sizeof(dynamic_code)) != FALSE &&
         SetProcessMitigationPolicy(ProcessSystemCallDisablePolicy, &window_manager,
                                    sizeof(window_manager)) != FALSE;
}

// The inherited picture handle as a C stream, for FreeImage's handle
// interface; the stream owns the handle from here on.
std::FILE* PictureStream(HANDLE picture) {
  const int descriptor =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(picture), _O_RDONLY | _O_BINARY);
  return descriptor < 0 ? nullptr : _fdopen(descriptor, "rb");
}

// The shared block, the size the tool made it: a section smaller than the
// command says cannot be mapped.
std::uint8_t* MapBlock(HANDLE section, std::size_t bytes) {
  return static_cast<std::uint8_t*>(
      MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, bytes));
}

const DecoderTaskEntry* TaskNamed(BuiltInTask name, const DecoderTaskEntry* tasks,
                                  std::size_t task_count) {
  for (std::size_t i = 0; i < task_count; ++i) {
    if (tasks[i].name == name) {
      return &tasks[i];
    }
  }
  return nullptr;
}

unsigned long RunCommand(const DecoderCommand& command, const DecoderTaskEntry& entry) {
  std::uint8_t* frame = MapBlock(command.section, command.block_bytes);
  FreeImageCalls fi;
  if (frame == nullptr || !LoadFreeImageCalls(fi)) {
    return UnconfinedExitCode();
  }
  if (entry.load != nullptr) {
    entry.load();
  }
  if (!LowerRights()) {
    return UnconfinedExitCode();
  }
  std::FILE* picture = PictureStream(command.picture);
  if (picture == nullptr) {
    return UnconfinedExitCode();
  }
  return ExitCodeOf(entry.task(fi, picture, command.name.c_str(), frame));
}

bool TakeCommand(int argc, const wchar_t* const* argv, DecoderCommand& command) {
  SetErrorMode(kNoDialogs);
  SetUnhandledExceptionFilter(EndAtOnce);
  return ParseDecoderCommand(argc, argv, command);
}

}  // namespace

unsigned long RunDecoder(int argc, const wchar_t* const* argv, const DecoderTaskEntry* tasks,
                         std::size_t task_count) {
  DecoderCommand command;
  if (!TakeCommand(argc, argv, command)) {
    return UnconfinedExitCode();
  }
  const DecoderTaskEntry* entry = TaskNamed(command.task, tasks, task_count);
  return entry != nullptr ? RunCommand(command, *entry) : UnconfinedExitCode();
}

unsigned long RunDecoder(int argc, const wchar_t* const* argv, DecodeTask task) {
  DecoderCommand command;
  const DecoderTaskEntry entry = {BuiltInTask::DecodeFrame, task};
  return TakeCommand(argc, argv, command) ? RunCommand(command, entry) : UnconfinedExitCode();
}
