/*
 * Polls the trace until it holds three lines, giving up after kHangGuard.
 */
#include "tool_run.h"

#include "test_files.h"

bool WaitForTheOpen(const std::string& trace) {
  return WaitUntil([&] { return ReadLines(trace).size() >= 3; });
}
