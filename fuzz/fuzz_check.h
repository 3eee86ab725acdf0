// What the fuzz targets share: a failed check that aborts with one line
// saying what was wrong, so that libFuzzer keeps the input as a crash, and a
// reader of the fuzz input that gives zeros once the input is used up.
#pragma once

#include <cstddef>
#include <cstdint>

// Prints "fuzz check failed: <what>" and aborts unless `ok`. The line goes to
// the standard error the process started with, which libFuzzer's
// -close_fd_mask=2 leaves open for its own reports.
void FuzzCheck(bool ok, const char* what);

// The fuzz input read front to back.
struct ByteReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

bool AtEnd(const ByteReader& reader);
std::uint8_t TakeByte(ByteReader& reader);
// Four bytes, low byte first.
std::int32_t TakeInt32(ByteReader& reader);
