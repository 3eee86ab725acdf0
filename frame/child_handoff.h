// What a decoding child leaves its parent: the frame block they share, and
// the child process itself. ReleaseFrame gives both back.
#pragma once

#include <cstdint>

// Null where the platform has no shared mappings.
std::uint8_t* TakeSharedFrame();
void ReleaseSharedFrame(std::uint8_t* frame);  // skips null

// Ends the child if it still runs and reaps it; skips 0.
void ReleaseDecoder(int process);
