// Replaces a file's contents in one step: a reader finds the old file or
// the new one, never part of one, and a failure leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes `size` bytes to a temporary file beside `path`, then renames it
// onto `path`. On failure removes the temporary file, leaves `path`
// untouched and sets `reason` to one line with the system's reason.
bool ReplaceFileContents(const std::string& path, const std::uint8_t* data, std::size_t size,
                         std::string& reason);
