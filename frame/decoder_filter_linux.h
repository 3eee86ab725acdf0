// The system calls a decoding child keeps once it holds only its picture
// and its report: a seccomp allow-list whose default action kills the
// process. Measured over every format the tests make (see docs/decoder.md);
// the calls are named per architecture in decoder_calls_linux_<arch>.cpp.
#pragma once

#include "decoder_calls_linux.h"

// Loads the filter into the calling thread and every thread it starts;
// false when it could not be made or loaded, and then nothing is loaded.
// With `threads`, the process may also start threads (clone with
// CLONE_THREAD, never a process) and they may run and end. With
// `moves_memory`, it may also move its own mappings (mremap, MAYMOVE only).
// Codecs' opens (their probes of the processor) are answered EACCES.
// Refused, so that nothing is loaded, when a table names a call this
// architecture does not have.
bool ApplyDecoderFilter(int picture, int report, bool threads = false, bool moves_memory = false);

// Whether a filter takes a rule allowing each of `calls` on this
// architecture: false when any is a call it does not have.
bool FilterTakesAll(CallNames calls);

// True only when the process runs on valgrind's synthetic CPU, which has no
// seccomp call (3.19 answers ENOSYS), maps executable memory and writes its
// counts to a file from within the process: there the filter is built as
// far as libseccomp gets but not loaded, and files may grow, so that a
// benchmark can count the decoder's instructions. The answer comes from an
// instruction sequence that yields false on a real CPU whatever a file
// holds, and is asked before the decoder reads the file.
bool UnderValgrind();
