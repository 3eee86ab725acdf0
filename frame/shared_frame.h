// A frame block shared with a child process: the child writes the frame,
// the parent shows it. Null where the platform has no shared mappings.
#pragma once

#include <cstdint>

std::uint8_t* TakeSharedFrame();
void ReleaseSharedFrame(std::uint8_t* frame);  // skips null
