// The system calls each operation of the confined decoder makes, named as
// the architecture the build is for names them. Every supported
// architecture has its own table (decoder_calls_linux_<arch>.cpp, chosen by
// the build), which names the calls it names its own way and takes the
// rest from the shared lists below; the filter (decoder_filter_linux.cpp) puts the same terms on
// each operation whatever its calls are called, and refuses to start when a
// table names a call the running kernel's architecture does not have.
#pragma once

#include <cstddef>

// A list of call names.
struct CallNames {
  const char* const* names = nullptr;
  std::size_t count = 0;
};

template <std::size_t N>
constexpr CallNames NamesOf(const char* const (&names)[N]) {
  return {names, N};
}

struct DecoderCalls {
  // Allowed with any arguments: the heap's growth and release, waits on
  // locks within the process, the memory figure the C library's sort asks
  // for, and the end.
  CallNames any_arguments;
  // Allowed on the picture's descriptor only: reading it and moving in it.
  CallNames on_the_picture;
  // Allowed on the report's descriptor only.
  CallNames report;
  // Allowed only where the protection (argument 2) asks for no execution.
  CallNames map_memory;
  // Answered with an error: the codecs' probes of the processor
  // (/proc/cpuinfo, /proc/self/auxv), which then take their portable path.
  CallNames opens;
  // Answered with an error: a file's status. A call on the picture's
  // descriptor with a path (glibc's fstat is one, with an empty path)
  // reaches any file its absolute path names, and the filter cannot read
  // the path. Without it the C library's stream takes its default buffer and
  // seeks from the end with lseek.
  CallNames file_status;
  // Threads (a job that allows them): the start, allowed only with
  // CLONE_THREAD in argument 0; the start the filter cannot judge, answered
  // "not implemented" so that the C library falls back to the first; the
  // signal handlers the C library sets for its own real-time signals;
  // what a new thread's set-up and end take, with the processors it may run
  // on, which dav1d (under libheif, for every AVIF) sizes its pool by, as
  // libheif gives no way to set its count, and yielding the processor, as
  // dav1d's workers do at times while they wait; and a thread naming itself,
  // allowed only with PR_SET_NAME in argument 0, as dav1d names its workers.
  CallNames thread_start;
  CallNames thread_start_unjudged;
  CallNames thread_signal_handlers;
  CallNames thread_runtime;
  CallNames thread_naming;
  // Moving a mapping of the process's own (MREMAP_MAYMOVE alone, argument 3).
  CallNames move_memory;
  // What the sanitizers' runtime asks for in the filtered child (sanitizer
  // and fuzz trees only): its allocator's hints and its signal stack, and
  // as a thread starts (its processors as well, which every threaded job
  // allows).
  CallNames sanitizer_runtime;
  CallNames sanitizer_thread_runtime;
};

// The calls every supported architecture names alike.
namespace decoder_calls {
inline constexpr const char* kAnyArguments[] = {"brk", "munmap", "futex", "sysinfo", "exit_group"};
inline constexpr const char* kReport[] = {"write"};
inline constexpr const char* kThreadStart[] = {"clone"};
inline constexpr const char* kThreadStartUnjudged[] = {"clone3"};
inline constexpr const char* kThreadSignalHandlers[] = {"rt_sigaction"};
inline constexpr const char* kThreadRuntime[] = {"set_robust_list", "rseq",
                                                 "rt_sigprocmask",  "madvise",
                                                 "exit",            "sched_getaffinity",
                                                 "sched_yield"};
inline constexpr const char* kThreadNaming[] = {"prctl"};
inline constexpr const char* kMoveMemory[] = {"mremap"};
inline constexpr const char* kSanitizerRuntime[] = {"madvise", "sigaltstack"};
inline constexpr const char* kSanitizerThreadRuntime[] = {"gettid"};
}  // namespace decoder_calls

// A table of those with what an architecture names its own way.
constexpr DecoderCalls DecoderCallsWith(CallNames on_the_picture, CallNames map_memory,
                                        CallNames opens, CallNames file_status) {
  using namespace decoder_calls;
  return {NamesOf(kAnyArguments),        on_the_picture,
          NamesOf(kReport),              map_memory,
          opens,                         file_status,
          NamesOf(kThreadStart),
          NamesOf(kThreadStartUnjudged), NamesOf(kThreadSignalHandlers),
          NamesOf(kThreadRuntime),       NamesOf(kThreadNaming),
          NamesOf(kMoveMemory),
          NamesOf(kSanitizerRuntime),    NamesOf(kSanitizerThreadRuntime)};
}

// This architecture's table (decoder_calls_linux_<arch>.cpp).
extern const DecoderCalls kDecoderCalls;
