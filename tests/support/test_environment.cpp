/*
 * Saves a variable on construction and restores it on destruction.
 */
#include "test_environment.h"

#include <cstdlib>

ScopedSetting::ScopedSetting(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_value_ = old != nullptr;
  // Copied, because PutSetting may invalidate the pointer from getenv.
  old_value_ = had_value_ ? old : "";
  PutSetting(name, value);
}

ScopedSetting::~ScopedSetting() {
  PutSetting(name_.c_str(), had_value_ ? old_value_.c_str() : nullptr);
}
