// The decoding process's side of the confined decode under Windows: how it
// takes what the tool gave it, loads FreeImage, lowers its own rights, runs
// its task and reports by its exit code.
#pragma once

#include <cstddef>

#include "confined_decode.h"

// One of the tasks built into a decoder program.
struct DecoderTaskEntry {
  BuiltInTask name;
  DecodeTask task;
  // Loads the libraries of its own the task needs (null: none), after
  // FreeImage and before the decoder gives up the rights a load needs; a
  // library that does not load leaves the task without it.
  void (*load)() = nullptr;
};

// The decoder's whole run over its command line, running the task of
// `tasks` that the command names; answers the exit code. A name the table
// lacks is answered as a decoder that could not set itself up.
unsigned long RunDecoder(int argc, const wchar_t* const* argv, const DecoderTaskEntry* tasks,
                         std::size_t task_count);
// The same with `task` for every name: a probe, in the tests' builds.
unsigned long RunDecoder(int argc, const wchar_t* const* argv, DecodeTask task);
