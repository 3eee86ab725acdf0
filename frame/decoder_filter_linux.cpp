#include "decoder_filter_linux.h"

#include <sched.h>
#include <sys/prctl.h>
#include <seccomp.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <iterator>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define VANTREL_KNOWS_VALGRIND 1
#endif

namespace {

// Calls allowed with any arguments: the heap's own growth and release,
// waits on locks within the process, the memory figure the C library's sort
// asks for (sysinfo), and the end.
constexpr int kAnyArguments[] = {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(futex),
                                 SCMP_SYS(sysinfo), SCMP_SYS(exit_group)};

// VANTREL_SANITIZER_RUNTIME is set by the build for sanitizer and fuzz trees.
#if defined(VANTREL_SANITIZER_RUNTIME)
// What the sanitizers' runtime was measured to ask for in the filtered
// child: its allocator's hints on the memory it maps, and its signal stack.
constexpr int kSanitizerRuntime[] = {SCMP_SYS(madvise), SCMP_SYS(sigaltstack)};
#endif

// Calls allowed on the picture only: reading and moving in it, and its size
// (the C library's stream asks for it before its first read; newfstatat on
// a descriptor that is no directory reaches no other file).
constexpr int kOnThePicture[] = {SCMP_SYS(read), SCMP_SYS(lseek), SCMP_SYS(newfstatat)};

bool AllowAll(scmp_filter_ctx filter, const int* calls, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (seccomp_rule_add(filter, SCMP_ACT_ALLOW, calls[i], 0) != 0) {
      return false;
    }
  }
  return true;
}

// One condition on one argument; libseccomp's SCMP_A* macros are C
// compound literals.
bool AllowIf(scmp_filter_ctx filter, int call, scmp_arg_cmp condition) {
  return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, 1, &condition) == 0;
}

bool AllowOnDescriptor(scmp_filter_ctx filter, int call, int descriptor) {
  return AllowIf(filter, call, {0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(descriptor), 0});
}

// mmap and mprotect only where the protection asks for no execution: a
// decoder taken over cannot make new code to run. (mprotect was not seen in
// the measurement; the C library's allocator uses it to grow a heap it
// mapped itself.)
bool AllowNonExecutableMemory(scmp_filter_ctx filter) {
  const scmp_arg_cmp no_execution = {2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0};
  return AllowIf(filter, SCMP_SYS(mmap), no_execution) &&
         AllowIf(filter, SCMP_SYS(mprotect), no_execution);
}

// A thread's start and end as the C library makes them: clone only with
// CLONE_THREAD (a thread shares this process, its descriptors and this
// filter; no process can be made), clone3 answered "not implemented" (its
// flags lie in memory the filter cannot read), so that the C library falls
// back to clone; the new thread's own set-up, and its exit. And the
// processors a thread may run on, which a library that sizes its own
// thread pool asks for (dav1d, under libheif, for every AVIF: libheif
// gives no way to set its count): it reads the set only, of any thread.
// dav1d also names its threads (prctl's PR_SET_NAME, the calling thread's
// own name, and no other prctl).
constexpr int kThreadRuntime[] = {SCMP_SYS(set_robust_list), SCMP_SYS(rseq),
                                  SCMP_SYS(rt_sigprocmask), SCMP_SYS(madvise), SCMP_SYS(exit),
                                  SCMP_SYS(sched_getaffinity)};

// The C library's first thread start sets the handlers of the signals it
// keeps for itself, the kernel's first real-time ones (thread cancellation
// and set-id calls across threads).
constexpr scmp_datum_t kFirstRealTimeSignal = 32;

#if defined(VANTREL_SANITIZER_RUNTIME)
// What the sanitizers' runtime asks for as a thread starts, measured.
constexpr int kSanitizerThreadRuntime[] = {SCMP_SYS(gettid), SCMP_SYS(sched_getaffinity)};
#endif

bool AllowThreads(scmp_filter_ctx filter) {
#if defined(VANTREL_SANITIZER_RUNTIME)
  if (!AllowAll(filter, kSanitizerThreadRuntime, std::size(kSanitizerThreadRuntime))) {
    return false;
  }
#endif
  const scmp_arg_cmp a_thread = {0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD};
  const scmp_arg_cmp library_signal = {0, SCMP_CMP_GE, kFirstRealTimeSignal, 0};
  const scmp_arg_cmp naming_itself = {0, SCMP_CMP_EQ, PR_SET_NAME, 0};
  return AllowIf(filter, SCMP_SYS(clone), a_thread) &&
         AllowIf(filter, SCMP_SYS(rt_sigaction), library_signal) &&
         AllowIf(filter, SCMP_SYS(prctl), naming_itself) &&
         seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 &&
         AllowAll(filter, kThreadRuntime, std::size(kThreadRuntime));
}

// mremap that may move a mapping of the process's own, and nothing more:
// not onto a fixed address (which would replace whatever is mapped there)
// nor keeping the old range.
bool AllowMovingMemory(scmp_filter_ctx filter) {
  const scmp_arg_cmp only_may_move = {3, SCMP_CMP_MASKED_EQ,
                                      ~static_cast<scmp_datum_t>(MREMAP_MAYMOVE), 0};
  return AllowIf(filter, SCMP_SYS(mremap), only_may_move);
}

bool AddRules(scmp_filter_ctx filter, int picture, int report, bool threads, bool moves_memory) {
  bool added = AllowAll(filter, kAnyArguments, std::size(kAnyArguments)) &&
               AllowNonExecutableMemory(filter) &&
               AllowOnDescriptor(filter, SCMP_SYS(write), report);
  for (const int call : kOnThePicture) {
    added = added && AllowOnDescriptor(filter, call, picture);
  }
#if defined(VANTREL_SANITIZER_RUNTIME)
  added = added && AllowAll(filter, kSanitizerRuntime, std::size(kSanitizerRuntime));
#endif
  return added && (!threads || AllowThreads(filter)) && (!moves_memory || AllowMovingMemory(filter));
}

}  // namespace

bool UnderValgrind() {
#if defined(VANTREL_KNOWS_VALGRIND)
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

bool ApplyDecoderFilter(int picture, int report, bool threads, bool moves_memory) {
  // valgrind's libseccomp calls fail with its missing seccomp call; the
  // filter is still built as far as it goes, so its work is counted.
  const bool counted_only = UnderValgrind();
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) {
    return counted_only;
  }
  const bool loaded =
      AddRules(filter, picture, report, threads, moves_memory) && (counted_only || seccomp_load(filter) == 0);
  seccomp_release(filter);
  // cppcheck reads valgrind's request as the plain CPU's 0.
  // cppcheck-suppress knownConditionTrueFalse
  return loaded || counted_only;
}
