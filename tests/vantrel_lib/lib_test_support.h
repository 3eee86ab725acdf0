// Helpers of the device library's tests: the library's settings for one
// test, captured standard error, records, frames and directory listings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vantrel_lib.h"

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

std::vector<std::string> Lines(const std::string& text);

// Fills `record` for display `index` and opens it; answers the open.
std::int32_t ConfigureAndOpen(DisplayConfiguration& record, std::int32_t index = 0);

// The tool's whole sequence on display 0 with `frame`; answers the draw.
std::int32_t DrawOnce(const void* frame);

// A frame block (kFrameBufferBytes) whose pixel (x, y) is `colour(x, y)`,
// stored low byte first; the bytes behind the frame are `tail`.
std::vector<std::uint8_t> MakeFrame(const std::function<std::uint16_t(int x, int y)>& colour,
                                    std::uint8_t tail = 0);
// A frame block of reproducible random bytes.
std::vector<std::uint8_t> RandomFrame(unsigned seed);

// Names in a directory, sorted; hidden ones included.
std::vector<std::string> DirectoryEntries(const std::string& path);
