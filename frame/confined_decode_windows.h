// The confined decoder's seam for tests under Windows, where the decoder is
// a program of its own: the same preparation with another build of that
// program (one that runs a test's probe in place of the decode).
#pragma once

#include <string>

#include "confined_decode.h"

// StartPrepareFrame with the decoder program at the full path `program`.
DecodeStart StartPrepareFrameWith(const std::wstring& program, const char* path,
                                  PreparedFrame& prepared);
