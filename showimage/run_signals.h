// The requests that end a run early: on Linux the signals SIGINT, SIGTERM,
// SIGHUP and SIGQUIT. They are held back for the whole run, so that an
// interrupted run still ends the decoder, closes the display and writes
// what it had to say; then the tool ends as its caller expects of such a
// request.
#pragma once

#include "frame_builder.h"

struct RunSignals {
  unsigned held = 0;                 // which of the requests are held, one bit each
  RunInterrupt ready = kNoInterrupt;  // ready once one of them arrived; none when nothing is held
};

// Holds back those of the requests that the caller does not have us ignore,
// and makes something a wait can watch to notice them. Where that cannot
// be done nothing is held (`ready` stays kNoInterrupt) and they act as usual.
void HoldRunSignals(RunSignals& signals);

// The request that arrived during the run, or 0.
int PendingRunSignal(const RunSignals& signals);

// Ends the process as that request does by default. Returns only where it
// cannot.
void EndBySignal(int signal);
