// The signals that end a run early (SIGINT, SIGTERM, SIGHUP, SIGQUIT). They
// are held back for the whole run, so that an interrupted run still ends the
// decoder, closes the display and writes what it had to say; then the tool
// ends by the signal it got, as its caller expects.
#pragma once

#include <signal.h>

struct RunSignals {
  sigset_t held;
  int fd = -1;  // readable once one of them is pending; -1 when not held
};

// Holds back those of the signals that the caller does not have us ignore,
// and opens a descriptor that a wait can poll to notice them. Where that
// cannot be done nothing is held (fd stays -1) and the signals act as usual.
void HoldRunSignals(RunSignals& signals);

// The signal that arrived during the run, or 0.
int PendingRunSignal(const RunSignals& signals);

// Ends the process by `signal` with its default action. Returns only where
// it cannot.
void EndBySignal(int signal);
