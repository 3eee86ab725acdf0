// How long the tests wait for something that happens by itself, named once.
// A wait is a guard that only catches a hang: far above what the awaited
// step takes on a busy machine, so that no verdict hangs on the machine's
// speed (bench/ measures speed). The steps awaited take milliseconds,
// under half a second on two busy cores.
#pragma once

#include <chrono>
#include <thread>

constexpr std::chrono::seconds kHangGuard{30};

// Looks at `done` every few milliseconds until it holds or `limit` has
// passed; whether it held.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = kHangGuard) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
