// What the confined decode shares with its child on Linux: the FrameBuffer
// both map, and the child process itself, reaped once the decode is over.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "frame_layout.h"

// The FrameBuffer (or another decode's block of `bytes`) shared with
// children forked after it, zero-filled; null when no block could be mapped.
std::uint8_t* TakeFrameBuffer(std::size_t bytes = kFrameBufferBytes);
void ReleaseFrameBuffer(std::uint8_t* frame, std::size_t bytes);  // skips null

// Reaps the child; one that has not reported is killed first (it missed its
// deadline, or died), while one that reported is left to end by itself, so
// that its own exit (and any counts a profiler keeps) completes. Skips 0.
void ReapDecoder(pid_t process, bool reported);
