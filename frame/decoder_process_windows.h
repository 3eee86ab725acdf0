// The decoding process's side of the confined decode under Windows: how it
// takes what the tool gave it, loads FreeImage, lowers its own rights, runs
// its task and reports by its exit code.
#pragma once

#include "confined_decode.h"

// The decoder's whole run over its command line; answers the exit code.
// `task` is DecodeFrame in the decoder, a probe in the tests' builds of it.
unsigned long RunDecoder(int argc, const wchar_t* const* argv, DecodeTask task);
