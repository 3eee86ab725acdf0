// The C runtime's environment, which getenv reads in the test and in the
// library (one msvcrt serves both), and its descriptor 2, which the
// library writes its lines to.
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "test_environment.h"
#include "test_files.h"

// An empty value unsets the variable, as the Windows runtime does for any
// "NAME=" it is given.
void PutSetting(const char* name, const char* value) {
  _putenv_s(name, value == nullptr ? "" : value);
}

std::string CaptureStderr(const std::function<void()>& work) {
  const ScopedDir dir;
  const std::string path = dir.File("stderr.txt");
  std::fflush(stderr);
  const int capture = _open(path.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, _S_IWRITE);
  const int saved = _dup(2);
  _dup2(capture, 2);
  _close(capture);
  work();
  std::fflush(stderr);
  _dup2(saved, 2);
  _close(saved);
  return ReadText(path);
}
