// On Windows the requests are the console's control events: Ctrl+C,
// Ctrl+Break, and the console window closing (or the user logging off, or
// the system shutting down). A console control handler turns them into an
// event the decoder's wait watches. Windows calls the handler on a thread
// of its own, and for the closing events ends the process as soon as the
// handler returns, so that handler waits until the run has ended the
// process itself (Windows allows about five seconds).
#include <windows.h>

#include <csignal>

#include "run_signals.h"

namespace {

// The C runtime's numbers for the requests, as PendingRunSignal answers them.
constexpr int kInterruptSignal = SIGINT;   // Ctrl+C
constexpr int kBreakSignal = SIGBREAK;     // Ctrl+Break
constexpr int kTerminateSignal = SIGTERM;  // the console closing, logoff, shutdown

// Every request is held: Ctrl+C, Ctrl+Break and the closing events, one bit each.
constexpr unsigned kEveryRequest = 0b111;

// How a Windows program ends on Ctrl+C by default (and so on every console
// control event): what its caller sees of an interrupted run.
constexpr UINT kInterruptedExitCode = STATUS_CONTROL_C_EXIT;

// The handler has no argument for the run's state, so it lives here.
HANDLE g_ready = nullptr;
volatile LONG g_pending = 0;

int SignalOf(DWORD control) {
  switch (control) {
    case CTRL_C_EVENT:
      return kInterruptSignal;
    case CTRL_BREAK_EVENT:
      return kBreakSignal;
    default:
      return kTerminateSignal;
  }
}

BOOL WINAPI OnControl(DWORD control) {
  InterlockedCompareExchange(&g_pending, SignalOf(control), 0);
  SetEvent(g_ready);
  if (control == CTRL_C_EVENT || control == CTRL_BREAK_EVENT) {
    return TRUE;  // the run goes on to its clean end
  }
  // Returning would end the process now, before the display is closed.
  // The run ends it by ExitProcess instead, which ends this thread too.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

// A Ctrl+C that the caller has us ignore (a process started in a group of
// its own, or after SetConsoleCtrlHandler(NULL, TRUE)) never reaches a
// handler, so it stays ignored without a check here.
void HoldRunSignals(RunSignals& signals) {
  signals = RunSignals{};
  g_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_ready == nullptr) {
    return;
  }
  if (SetConsoleCtrlHandler(OnControl, TRUE) == 0) {
    CloseHandle(g_ready);
    g_ready = nullptr;
    return;
  }
  signals.held = kEveryRequest;
  signals.ready = reinterpret_cast<RunInterrupt>(g_ready);
}

int PendingRunSignal(const RunSignals& signals) {
  if (signals.ready == kNoInterrupt) {
    return 0;
  }
  return static_cast<int>(InterlockedCompareExchange(&g_pending, 0, 0));
}

void EndBySignal(int /*signal*/) { ExitProcess(kInterruptedExitCode); }
