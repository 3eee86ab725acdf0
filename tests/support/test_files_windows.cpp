// rand_s is declared only on request, before the first C header.
#define _CRT_RAND_S
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "test_files.h"

namespace {
constexpr int kNameAttempts = 100;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kSuffixLetters = 6;
}  // namespace

// As mkdtemp does on POSIX: a new folder under a random name, made by this
// call and no other (create_directory answers false for one that exists).
std::string MakeTemporaryFolder(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  for (int attempt = 0; !error && attempt < kNameAttempts; ++attempt) {
    std::string name = prefix + "-";
    for (int i = 0; i < kSuffixLetters; ++i) {
      unsigned int random = 0;
      rand_s(&random);
      name += kLetters[random % (sizeof kLetters - 1)];
    }
    const std::filesystem::path folder = temporary / name;
    if (std::filesystem::create_directory(folder, error)) {
      return folder.string();
    }
  }
  std::fprintf(stderr, "cannot make a temporary folder in %s: %s\n", temporary.string().c_str(),
               error ? error.message().c_str() : "every name was taken");
  std::abort();
}
