// The call trace: when VANTREL_TRACE names a file, every call of the
// library appends one line to it, e.g. "VANTREL_Open(cfg, 0) = 1".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// How a trace line shows an address argument: `name` or "NULL".
std::string TracedAddress(const void* address, const char* name);

// Appends "function(arg, arg) = result". A trace that cannot be written is
// dropped: tracing never changes what a call answers.
void TraceCall(const char* function, std::initializer_list<std::string> arguments,
               std::int32_t result);

// The system's part (trace_posix.cpp, trace_windows.cpp): appends `line`
// to the file at `path` in one write, never waiting for a reader; a line
// that cannot be written is dropped.
void AppendTraceLine(const char* path, const std::string& line);
