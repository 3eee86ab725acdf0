// Runs the built tool as a user would, in a child process with a chosen
// environment, and collects its output and exit status.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "frame_builder.h"
#include "test_waits.h"

// A decoder stalled on a picture that never decodes is ended by its own
// limits: its CPU limit (processor time, so at least as long on the
// clock) or its deadline, whichever comes first. A run that ends within
// this span of being interrupted or killed was ended by that, not by the
// decode's limits; it ends in milliseconds (well under half a second on
// two busy cores), so the span is a generous margin as well.
constexpr std::chrono::seconds kSoonerThanTheDecodeLimits{kDecodeCpuSeconds - 1};
// A run whose decoder only its deadline ends (a read that never returns)
// takes the deadline and milliseconds; it is hung when it takes a hang
// guard longer.
constexpr auto kPastTheDeadline =
    std::chrono::milliseconds(kDecodeDeadlineMilliseconds) + kHangGuard;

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

// Waits until a run tracing its library calls into `trace` has opened its
// display (the first three calls traced); whether it did.
bool WaitForTheOpen(const std::string& trace);
