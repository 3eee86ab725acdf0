// Writes the prepared frame as the output PNG: 480 x 272, 8-bit RGB, each
// 5-6-5 channel widened as the png: display widens it, and the file
// replaced whole or not at all as the png: display replaces its files.
#pragma once

#include <cstdint>
#include <string>

// An existing `path` must be a regular file or a symlink: anything else
// is refused, never replaced.
// Reads kFrameBytes at `frame`. False, with a one-line `reason`, when the
// PNG could not be made or the file not written; `path` is then as it was.
bool WritePreparedPng(const std::string& path, const std::uint8_t* frame, std::string& reason);
