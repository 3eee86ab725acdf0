/*
 * Starts a program with a chosen command line, environment and set of standard handles, then waits
 * for it or kills it. StartProgram turns UTF-8 arguments into one quoted wide line, builds the
 * environment block and limits inheritance to the given handles. The process handle it returns
 * belongs to the caller until FinishTool closes it. EndsWithin only waits, so it can be called
 * before FinishTool.
 */
#include "tool_process_windows.h"

#include <tlhelp32.h>

#include <cstddef>
#include <cwctype>

#ifndef VANTREL_TOOL_PATH
#error "VANTREL_TOOL_PATH names the tool under test"
#endif

namespace {

constexpr wchar_t kOwnPrefix[] = L"VANTREL_";
// Less one for the terminating zero, which must not take part in the comparison.
constexpr std::size_t kOwnPrefixLength = sizeof kOwnPrefix / sizeof kOwnPrefix[0] - 1;

// One argument quoted as the C runtime splits a command line: backslashes
// are literal except before a quote, where they double.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, the n pending backslashes become 2n + 1: doubled, plus one that escapes the
    // quote. Before other characters they are written as they were.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Trailing backslashes stand before the closing quote, so they double too; otherwise an argument
  // ending in one would escape that quote and run into the next.
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// Ignores case, as Windows does for variable names. An entry shorter than the prefix mismatches at
// its terminating zero, so nothing beyond it is read.
bool IsOwnSetting(const wchar_t* entry) {
  for (std::size_t i = 0; i < kOwnPrefixLength; ++i) {
    if (std::towupper(static_cast<wint_t>(entry[i])) != static_cast<wint_t>(kOwnPrefix[i])) {
      return false;
    }
  }
  return true;
}

// This process's environment without its VANTREL_ settings, then `env`; a
// block of zero-ended entries, ended by one more zero.
std::wstring EnvironmentBlock(const std::vector<std::string>& env) {
  std::wstring block;
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* entry = own; entry != nullptr && *entry != L'\0';) {
    const std::wstring text(entry);
    if (!IsOwnSetting(entry)) {
      block += text;
      block += L'\0';
    }
    // Steps over the entry and its zero. The loop ends at the empty entry that closes the block.
    entry += text.size() + 1;
  }
  FreeEnvironmentStringsW(own);
  for (const std::string& setting : env) {
    block += Wide(setting);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace

std::string HostPath(const std::string& path) {
  std::string windows = path;
  // An absolute host path such as /tmp/a gets the drive and becomes Z:\tmp\a, while a relative one
  // only has its slashes turned.
  if (!windows.empty() && windows[0] == '/') {
    windows.insert(0, "Z:");
  }
  for (char& c : windows) {
    c = c == '/' ? '\\' : c;
  }
  return windows;
}

std::wstring Wide(const std::string& text) {
  // MultiByteToWideChar rejects a length of zero, so empty text is answered here. Otherwise the
  // first call measures and the second fills.
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int wide_size = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wide_size);
  return wide;
}

// On failure this returns INVALID_HANDLE_VALUE, not nullptr, so a test for nullptr doesn't detect
// it.
HANDLE OpenNullDevice() {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherited, OPEN_EXISTING, 0, nullptr);
}

ToolProcess StartTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const ToolHandles& handles, DWORD flags) {
  return StartProgram(VANTREL_TOOL_PATH, args, env, handles, flags);
}

ToolProcess StartProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const ToolHandles& handles,
                         DWORD flags) {
  const std::wstring tool = Wide(HostPath(program));
  std::wstring line;
  AppendQuoted(line, tool);
  for (const std::string& argument : args) {
    line += L' ';
    AppendQuoted(line, Wide(argument));
  }
  std::wstring block = EnvironmentBlock(env);

  // The attribute list keeps a pointer to this array, so it must stay alive and unchanged until
  // the list is deleted.
  std::vector<HANDLE> inherited;
  for (HANDLE h : {handles.in, handles.out, handles.err}) {
    if (h != nullptr) {
      inherited.push_back(h);
    }
  }
  SIZE_T size = 0;
  // With no buffer this call fails by design and only reports the size needed.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  const bool listed =
      InitializeProcThreadAttributeList(attributes, 1, 0, &size) != 0 &&
      (inherited.empty() ||
       UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr) != 0);
  ToolProcess started;
  if (!listed) {
    return started;
  }
  STARTUPINFOEXW startup = {};
  // The size must be that of the extended structure for the attribute list to be used.
  startup.StartupInfo.cb = sizeof startup;
  // Set even when handles are null, so that the child gets a missing handle rather than one of
  // this process's.
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = handles.in;
  startup.StartupInfo.hStdOutput = handles.out;
  startup.StartupInfo.hStdError = handles.err;
  startup.lpAttributeList = inherited.empty() ? nullptr : attributes;
  PROCESS_INFORMATION info = {};
  const DWORD all_flags = flags | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  // CreateProcessW may write into the command line, hence the mutable buffer. Handles in the list
  // still need the inherit argument to be true.
  if (CreateProcessW(tool.c_str(), line.data(), nullptr, nullptr, !inherited.empty(), all_flags,
                     block.data(), nullptr, &startup.StartupInfo, &info) != 0) {
    CloseHandle(info.hThread);
    started.process = info.hProcess;
    started.id = info.dwProcessId;
  }
  DeleteProcThreadAttributeList(attributes);
  return started;
}

bool EndsWithin(HANDLE process, std::chrono::milliseconds limit) {
  // A timeout and a failed wait both give false.
  return WaitForSingleObject(process, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

int FinishTool(ToolProcess& tool, std::chrono::milliseconds limit) {
  if (tool.process == nullptr) {
    return -1;
  }
  DWORD code = 0;
  int status = -1;
  if (EndsWithin(tool.process, limit) && GetExitCodeProcess(tool.process, &code) != 0) {
    status = static_cast<int>(code);
  } else {
    TerminateProcess(tool.process, 1);
    // TerminateProcess only requests the end, so this waits until the process is really gone.
    WaitForSingleObject(tool.process, INFINITE);
  }
  CloseHandle(tool.process);
  // Cleared so that a second call returns -1 instead of using a closed handle.
  tool.process = nullptr;
  return status;
}

std::vector<DWORD> ChildrenOf(DWORD parent) {
  std::vector<DWORD> children;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return children;
  }
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more != 0;
       more = Process32NextW(snapshot, &entry)) {
    // Finds direct children only. An empty result can also mean that the snapshot failed.
    if (entry.th32ParentProcessID == parent) {
      children.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return children;
}
