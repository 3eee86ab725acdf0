#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstddef>
#include <iterator>

#include "run_signals.h"

namespace {

constexpr int kRunSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

unsigned BitOf(std::size_t index) { return 1U << index; }

sigset_t HeldSet(const RunSignals& signals) {
  sigset_t held;
  sigemptyset(&held);
  for (std::size_t i = 0; i < std::size(kRunSignals); ++i) {
    if ((signals.held & BitOf(i)) != 0) {
      sigaddset(&held, kRunSignals[i]);
    }
  }
  return held;
}

}  // namespace

void HoldRunSignals(RunSignals& signals) {
  signals = RunSignals{};
  for (std::size_t i = 0; i < std::size(kRunSignals); ++i) {
    // A signal the caller has us ignore (nohup, a background job) stays
    // ignored: held back, it would be kept pending and end the run.
    struct sigaction current = {};
    if (sigaction(kRunSignals[i], nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      signals.held |= BitOf(i);
    }
  }
  const sigset_t held = HeldSet(signals);
  if (sigprocmask(SIG_BLOCK, &held, nullptr) != 0) {
    signals.held = 0;
    return;
  }
  const int fd = signalfd(-1, &held, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) {
    sigprocmask(SIG_UNBLOCK, &held, nullptr);
    signals.held = 0;
    return;
  }
  signals.ready = fd;
}

int PendingRunSignal(const RunSignals& signals) {
  if (signals.ready == kNoInterrupt) {
    return 0;
  }
  sigset_t pending;
  if (sigpending(&pending) != 0) {
    return 0;
  }
  for (std::size_t i = 0; i < std::size(kRunSignals); ++i) {
    if ((signals.held & BitOf(i)) != 0 && sigismember(&pending, kRunSignals[i]) == 1) {
      return kRunSignals[i];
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
