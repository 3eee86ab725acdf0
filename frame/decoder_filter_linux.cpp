#include "decoder_filter_linux.h"

#include <sched.h>
#include <sys/prctl.h>
#include <seccomp.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "decoder_calls_linux.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define VANTREL_KNOWS_VALGRIND 1
#endif

namespace {

// The codecs' processor probes, and any question about a file's status,
// are answered as for a file the child may not read: they carry on without.
constexpr int kRefusedAnswer = EACCES;

// The C library's first thread start sets the handlers of the signals it
// keeps for itself, the kernel's first real-time ones (thread cancellation
// and set-id calls across threads).
constexpr scmp_datum_t kFirstRealTimeSignal = 32;

// One rule for each call of `calls`, with at most one condition. A name
// this architecture does not have is refused, never dropped: a filter
// without the rule would load and then end every decode at that call.
// (seccomp_rule_add would drop it in silence; the exact form refuses what
// it cannot add as written.)
bool AddRules(scmp_filter_ctx filter, std::uint32_t action, CallNames calls,
              const scmp_arg_cmp* condition) {
  for (std::size_t i = 0; i < calls.count; ++i) {
    const int call = seccomp_syscall_resolve_name(calls.names[i]);
    if (call < 0 || seccomp_rule_add_exact_array(filter, action, call, condition == nullptr ? 0 : 1,
                                                 condition) != 0) {
      return false;
    }
  }
  return true;
}

bool Allow(scmp_filter_ctx filter, CallNames calls) {
  return AddRules(filter, SCMP_ACT_ALLOW, calls, nullptr);
}

bool AllowIf(scmp_filter_ctx filter, CallNames calls, scmp_arg_cmp condition) {
  return AddRules(filter, SCMP_ACT_ALLOW, calls, &condition);
}

scmp_arg_cmp OnDescriptor(int descriptor) {
  return {0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(descriptor), 0};
}

// Memory mapped or protected only where the protection asks for no
// execution: a decoder taken over cannot make new code to run. (mprotect
// was not seen in the measurement; the C library's allocator uses it to
// grow a heap it mapped itself.)
bool AllowNonExecutableMemory(scmp_filter_ctx filter) {
  return AllowIf(filter, kDecoderCalls.map_memory, {2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0});
}

// A thread's start and end as the C library makes them: clone only with
// CLONE_THREAD (a thread shares this process, its descriptors and this
// filter; no process can be made), clone3 answered "not implemented" (its
// flags lie in memory the filter cannot read), so that the C library falls
// back to clone; the new thread's own set-up, and its exit; and a thread
// naming itself (prctl with PR_SET_NAME alone), as dav1d names its workers.
bool AllowThreads(scmp_filter_ctx filter) {
#if defined(VANTREL_SANITIZER_RUNTIME)
  if (!Allow(filter, kDecoderCalls.sanitizer_thread_runtime)) {
    return false;
  }
#endif
  return AllowIf(filter, kDecoderCalls.thread_start, {0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD}) &&
         AllowIf(filter, kDecoderCalls.thread_signal_handlers,
                 {0, SCMP_CMP_GE, kFirstRealTimeSignal, 0}) &&
         AllowIf(filter, kDecoderCalls.thread_naming, {0, SCMP_CMP_EQ, PR_SET_NAME, 0}) &&
         AddRules(filter, SCMP_ACT_ERRNO(ENOSYS), kDecoderCalls.thread_start_unjudged, nullptr) &&
         Allow(filter, kDecoderCalls.thread_runtime);
}

// A mapping of the process's own moved, and nothing more: not onto a fixed
// address (which would replace whatever is mapped there) nor keeping the
// old range.
bool AllowMovingMemory(scmp_filter_ctx filter) {
  return AllowIf(filter, kDecoderCalls.move_memory,
                 {3, SCMP_CMP_MASKED_EQ, ~static_cast<scmp_datum_t>(MREMAP_MAYMOVE), 0});
}

bool AddDecoderRules(scmp_filter_ctx filter, int picture, int report, bool threads,
                     bool moves_memory) {
  bool added = Allow(filter, kDecoderCalls.any_arguments) && AllowNonExecutableMemory(filter) &&
               AllowIf(filter, kDecoderCalls.report, OnDescriptor(report)) &&
               AllowIf(filter, kDecoderCalls.on_the_picture, OnDescriptor(picture)) &&
               AddRules(filter, SCMP_ACT_ERRNO(kRefusedAnswer), kDecoderCalls.opens, nullptr) &&
               AddRules(filter, SCMP_ACT_ERRNO(kRefusedAnswer), kDecoderCalls.file_status, nullptr);
#if defined(VANTREL_SANITIZER_RUNTIME)
  added = added && Allow(filter, kDecoderCalls.sanitizer_runtime);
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

bool FilterTakesAll(CallNames calls) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  const bool added = filter != nullptr && Allow(filter, calls);
  seccomp_release(filter);
  return added;
}

bool ApplyDecoderFilter(int picture, int report, bool threads, bool moves_memory) {
  // valgrind's libseccomp calls fail with its missing seccomp call; the
  // filter is still built as far as it goes, so its work is counted.
  const bool counted_only = UnderValgrind();
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) {
    return counted_only;
  }
  const bool loaded = AddDecoderRules(filter, picture, report, threads, moves_memory) &&
                      (counted_only || seccomp_load(filter) == 0);
  seccomp_release(filter);
  // cppcheck reads valgrind's request as the plain CPU's 0.
  // cppcheck-suppress knownConditionTrueFalse
  return loaded || counted_only;
}
