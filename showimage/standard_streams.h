// The process's standard streams, made safe to rely on: open from the
// start, and checked once they have been written for the last time.
#pragma once

#include <string>

// Puts the null device on every standard stream that is closed (on Linux
// descriptors 0, 1 and 2), so that nothing the run opens later (a pipe, a
// display, a trace) takes their place and receives what is meant for them.
// False when the null device cannot be opened.
bool OpenStandardDescriptors();

// Writes out what standard output still buffers and closes it. False, with
// the system's reason, when any of it could not be written.
bool FinishStandardOutput(std::string& reason);
