// Runs the built tool as a user would, in a child process with a chosen
// environment, and collects its output and exit status.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
  int status = -1;  // exit status (on Windows the exit code); -1 when it did not exit normally
  int signal = 0;   // the signal that ended it, if any (none on Windows)
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
};

// How a program's console lines end: "\n" on POSIX systems, "\r\n" on
// Windows, where a console program's standard streams are in text mode.
extern const char* const kConsoleLineEnd;

// `env` holds NAME=VALUE strings; the sanitizers' options are passed through.
ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env);

// The same for another of the built programs, named by its path.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env);
