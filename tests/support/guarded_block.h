// Memory for tests of reads past an end: a block whose last byte is the
// last readable one, the page behind it inaccessible, so that reading one
// byte further crashes the test.
#pragma once

#include <cstddef>
#include <cstdint>

class GuardedBlock {
 public:
  explicit GuardedBlock(std::size_t bytes);
  ~GuardedBlock();
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;
  // The block's first byte; null when the memory could not be had.
  std::uint8_t* start() const { return start_; }

 private:
  void* mapping_ = nullptr;  // the whole mapping, guard page included
  std::size_t mapped_ = 0;
  std::uint8_t* start_ = nullptr;
};
