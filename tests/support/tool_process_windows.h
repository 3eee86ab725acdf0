// Starts the built tool on Windows with the standard handles a test chooses
// and leaves it running, for tests of how a run ends: a missing handle, a
// console control event, the tool killed while its decoder works.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

// The tool's standard handles; nullptr leaves that handle missing.
struct ToolHandles {
  HANDLE in = nullptr;
  HANDLE out = nullptr;
  HANDLE err = nullptr;
};

// A running tool: its process handle, or nullptr when it could not start.
struct ToolProcess {
  HANDLE process = nullptr;
  DWORD id = 0;
};

// The null device, inheritable, for a standard handle; close it after the start.
HANDLE OpenNullDevice();

// Starts the tool with `args` (UTF-8) and this process's environment, less
// its VANTREL_ settings, plus `env` (NAME=VALUE, UTF-8). Only the given
// handles are inherited; `flags` are CreateProcess's, added to its own. The
// caller closes `process`.
ToolProcess StartTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const ToolHandles& handles, DWORD flags = 0);

// The same for another of the built programs, named by its path (the
// host's or a Windows one).
ToolProcess StartProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const ToolHandles& handles,
                         DWORD flags = 0);

// Waits for the tool to end, up to `limit`, and closes its handle: the exit
// code, or -1 when it did not end in time (it is then killed).
int FinishTool(ToolProcess& tool, std::chrono::milliseconds limit);

// Whether `process` ends within `limit`.
bool EndsWithin(HANDLE process, std::chrono::milliseconds limit);

// The ids of the running processes that `parent` started.
std::vector<DWORD> ChildrenOf(DWORD parent);

// UTF-8 and the system's wide strings.
std::wstring Wide(const std::string& text);

// A path of the host's, as the build names its files, as a Windows path:
// under Wine the host's root is drive Z:.
std::string HostPath(const std::string& path);
