// Files and folders for tests and fuzz targets: whole files read and
// written, the lines of a text, a folder's names, and fresh temporary
// folders that are made or fail loudly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The whole file; empty if it cannot be read.
std::vector<std::uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
// The lines of a file, without their line ends; none if it does not exist.
std::vector<std::string> ReadLines(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// Names in a directory, sorted; hidden ones included.
std::vector<std::string> DirectoryEntries(const std::string& path);

// Makes a fresh folder "PREFIX-XXXXXX" in the temporary directory ($TMPDIR
// or /tmp). A folder that cannot be made ends the process with a message:
// carrying on with an empty path would write into the root folder.
std::string MakeTemporaryFolder(const std::string& prefix);

// A fresh folder for one test, removed with everything in it at the end of
// the scope.
struct ScopedDir {
  ScopedDir();
  ~ScopedDir();
  ScopedDir(const ScopedDir&) = delete;
  ScopedDir& operator=(const ScopedDir&) = delete;
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::string path;
};
