#include "run_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

namespace {
constexpr int kRunSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
}  // namespace

void HoldRunSignals(RunSignals& signals) {
  sigemptyset(&signals.held);
  for (const int signal : kRunSignals) {
    // A signal the caller has us ignore (nohup, a background job) stays
    // ignored: held back, it would be kept pending and end the run.
    struct sigaction current = {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&signals.held, signal);
    }
  }
  if (sigprocmask(SIG_BLOCK, &signals.held, nullptr) != 0) {
    return;
  }
  signals.fd = signalfd(-1, &signals.held, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signals.fd < 0) {
    sigprocmask(SIG_UNBLOCK, &signals.held, nullptr);
  }
}

int PendingRunSignal(const RunSignals& signals) {
  if (signals.fd < 0) {
    return 0;
  }
  sigset_t pending;
  if (sigpending(&pending) != 0) {
    return 0;
  }
  for (const int signal : kRunSignals) {
    if (sigismember(&signals.held, signal) == 1 && sigismember(&pending, signal) == 1) {
      return signal;
    }
  }
  return 0;
}

void EndBySignal(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  // Still pending: unblocking delivers it, and its default action ends us.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}
