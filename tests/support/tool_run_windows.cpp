#include <windows.h>

#include <functional>
#include <thread>

#include "test_waits.h"
#include "tool_process_windows.h"
#include "tool_run.h"

const char* const kConsoleLineEnd = "\r\n";

namespace {

// Long enough for any run, whose decoder has a deadline of its own: the
// longest, vantrel_prepare's 30 s, and a hang guard more.
constexpr auto kRunLimit = std::chrono::seconds(30) + kHangGuard;

void ReadToEnd(HANDLE pipe, std::string& sink) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    sink.append(buffer, got);
  }
}

bool MakePipe(HANDLE& read_end, HANDLE& write_end) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  if (CreatePipe(&read_end, &write_end, &inherited, 0) == 0) {
    return false;
  }
  return SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0) != 0;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return RunProgram(VANTREL_TOOL_PATH, args, env);
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
  ToolRun run;
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  HANDLE null_device = OpenNullDevice();
  if (null_device == INVALID_HANDLE_VALUE) {
    return run;
  }
  if (MakePipe(out_read, out_write) && MakePipe(err_read, err_write)) {
    ToolProcess tool = StartProgram(program, args, env, {null_device, out_write, err_write});
    // Only the tool holds the write ends now, so its end ends the reads.
    CloseHandle(out_write);
    CloseHandle(err_write);
    out_write = nullptr;
    err_write = nullptr;
    // Both pipes read to their ends together, so neither can fill and stall.
    std::thread err_reader(ReadToEnd, err_read, std::ref(run.err));
    ReadToEnd(out_read, run.out);
    err_reader.join();
    run.status = FinishTool(tool, kRunLimit);
  }
  for (HANDLE h : {out_read, out_write, err_read, err_write, null_device}) {
    if (h != nullptr) {
      CloseHandle(h);
    }
  }
  return run;
}
