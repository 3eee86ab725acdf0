// What the confined decode shares with its child: the frame block both map,
// and the child process itself, reaped once the decode is over.
#pragma once

#include <sys/types.h>

#include <cstdint>

// kFrameBufferBytes shared with children forked after it, zero-filled;
// null when no block could be mapped.
std::uint8_t* TakeSharedFrame();
void ReleaseSharedFrame(std::uint8_t* frame);  // skips null

// Ends the child if it still runs and reaps it; skips 0.
void ReleaseDecoder(pid_t process);
