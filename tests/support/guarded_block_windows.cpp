/*
 * Places a block to end right before a page without access, using VirtualAlloc and VirtualProtect.
 */
#include <windows.h>

#include "guarded_block.h"

GuardedBlock::GuardedBlock(std::size_t bytes) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const std::size_t page = system.dwPageSize;
  const std::size_t readable = (bytes + page - 1) / page * page;
  // Reserved and committed whole, then the last page made inaccessible.
  void* const map =
      VirtualAlloc(nullptr, readable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (map == nullptr) {
    return;
  }
  mapping_ = map;
  mapped_ = readable + page;
  auto* const base = static_cast<std::uint8_t*>(map);
  DWORD old = 0;
  // If this fails, start_ stays null, but mapping_ is set and the destructor still releases it.
  if (VirtualProtect(base + readable, page, PAGE_NOACCESS, &old) != FALSE) {
    start_ = base + readable - bytes;
  }
}

GuardedBlock::~GuardedBlock() {
  if (mapping_ != nullptr) {
    // MEM_RELEASE demands a size of 0 and the address VirtualAlloc returned.
    VirtualFree(mapping_, 0, MEM_RELEASE);
  }
}
