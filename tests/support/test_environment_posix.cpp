/*
 * Sets variables and captures standard error by pointing its descriptor at a temporary file.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "test_environment.h"

void PutSetting(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

std::string CaptureStderr(const std::function<void()>& work) {
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(capture), STDERR_FILENO);
  work();
  // Buffered text must reach the file before descriptor 2 is switched back.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  // The duplicated descriptor shares its offset, now at the end.
  std::rewind(capture);
  for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) {
    text += static_cast<char>(c);
  }
  std::fclose(capture);
  return text;
}
