/*
 * Makes temporary folders with mkdtemp, or aborts the process with the reason.
 */
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "test_files.h"

std::string MakeTemporaryFolder(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  std::string pattern = (temporary / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so pattern then holds the folder's real name. An
  // earlier error skips the call.
  if (error || mkdtemp(pattern.data()) == nullptr) {
    const std::string why = error ? error.message() : std::strerror(errno);
    std::fprintf(stderr, "cannot make a temporary folder %s: %s\n", pattern.c_str(), why.c_str());
    std::abort();
  }
  return pattern;
}
