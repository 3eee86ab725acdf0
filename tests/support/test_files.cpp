/*
 * Reads and writes whole files as bytes, and builds the text and line readers on top of that.
 */
#include "test_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  // Binary mode keeps line ends and other bytes as stored, on Windows too.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> ReadLines(const std::string& path) { return Lines(ReadText(path)); }

// "a\n\nb\n" gives "a", "" and "b": an empty line counts, but the final line end adds none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> DirectoryEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified, so sorting makes lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

ScopedDir::ScopedDir() : path(MakeTemporaryFolder("vantrel-test")) {}

ScopedDir::~ScopedDir() {
  // With an error code remove_all does not report failures by throwing, which would end the
  // process inside a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}
