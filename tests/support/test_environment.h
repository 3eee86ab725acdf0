// A test's process surroundings: environment settings for one scope, and
// what a piece of work printed on standard error.
#pragma once

#include <functional>
#include <string>

// Sets an environment variable (unsets it for nullptr) until the end of the
// scope, then puts back what was there.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value);
  ~ScopedSetting();
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  std::string name_;
  std::string old_value_;
  bool had_value_;
};

// Runs `work` with file descriptor 2 sent to a file; returns what it printed.
std::string CaptureStderr(const std::function<void()>& work);

// The system's part (test_environment_posix.cpp, _windows.cpp): sets or,
// for nullptr, unsets an environment variable of this process.
void PutSetting(const char* name, const char* value);
