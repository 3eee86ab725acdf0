/*
 * Gives a test temporary control of what the library reads from the environment and of where its
 * messages go, and builds the frames it draws. The environment and descriptor 2 belong to the
 * whole process, so two threads must not use those helpers at once.
 */
#include "lib_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "frame_layout.h"

ScopedSetting::ScopedSetting(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  // An empty value and an unset variable are different states, so a flag tells them apart when the
  // value is put back.
  had_value_ = old != nullptr;
  old_value_ = had_value_ ? old : "";
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

ScopedSetting::~ScopedSetting() {
  if (had_value_) {
    setenv(name_.c_str(), old_value_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

std::string CaptureStderr(const std::function<void()>& work) {
  // Text buffered earlier goes to the real standard error; the second flush sends the work's own
  // text to the file before descriptor 2 is put back.
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(capture), STDERR_FILENO);
  work();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  // Descriptor 2 shares this file's offset, which the writes left at the end.
  std::rewind(capture);
  for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) {
    text += static_cast<char>(c);
  }
  std::fclose(capture);
  return text;
}

// Drops each '\n'; "a\nb" and "a\nb\n" both give two lines, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::int32_t ConfigureAndOpen(DisplayConfiguration& record, std::int32_t index) {
  if (VANTREL_GetDisplayConfiguration(index, record.storage) != 0) {
    return -100;
  }
  return VANTREL_Open(record.storage, 0);
}

std::int32_t DrawOnce(const void* frame) {
  DisplayConfiguration record;
  // Only the draw's answer is returned; the close follows even a failed draw.
  ConfigureAndOpen(record);
  VANTREL_SetAddress(record.storage, 0);
  VANTREL_SetFrameStartAddress(record.storage, 0);
  const std::int32_t drawn = VANTREL_DrawFullScreen(record.storage, frame);
  VANTREL_Close(record.storage);
  return drawn;
}

std::vector<std::uint8_t> MakeFrame(const std::function<std::uint16_t(int x, int y)>& colour,
                                    std::uint8_t tail) {
  std::vector<std::uint8_t> frame(kFrameBufferBytes, tail);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const std::uint16_t word = colour(x, y);
      const std::size_t at = FramePixelOffset(x, y);
      frame[at] = static_cast<std::uint8_t>(word & 0xff);
      frame[at + 1] = static_cast<std::uint8_t>(word >> 8);
    }
  }
  return frame;
}

std::vector<std::uint8_t> RandomFrame(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> frame(kFrameBufferBytes);
  // Keeps the low eight bits of each number; the standard fixes mt19937's sequence, so a seed
  // gives the same bytes everywhere.
  std::generate(frame.begin(), frame.end(), [&] { return static_cast<std::uint8_t>(random()); });
  return frame;
}

std::vector<std::string> DirectoryEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order, and callers compare with fixed lists.
  std::sort(names.begin(), names.end());
  return names;
}
