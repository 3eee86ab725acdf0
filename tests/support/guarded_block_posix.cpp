/*
 * Maps whole pages plus one without access, and places the block to end where that page begins.
 */
#include <sys/mman.h>
#include <unistd.h>

#include "guarded_block.h"

GuardedBlock::GuardedBlock(std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // 5000 bytes on 4096-byte pages make 8192 readable, with the block starting 3192 bytes in.
  const std::size_t readable = (bytes + page - 1) / page * page;
  void* const map =
      mmap(nullptr, readable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    return;
  }
  mapping_ = map;
  mapped_ = readable + page;
  auto* const base = static_cast<std::uint8_t*>(map);
  if (mprotect(base + readable, page, PROT_NONE) == 0) {
    start_ = base + readable - bytes;
  }
}

GuardedBlock::~GuardedBlock() {
  if (mapping_ != nullptr) {
    munmap(mapping_, mapped_);
  }
}
