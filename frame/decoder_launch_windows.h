// How the tool starts its decoding process under Windows: in a job that
// bounds and outlives nothing, under a restricted token at low integrity,
// with the mitigations that fit a decoder, inheriting only its two handles
// and the null device.
#pragma once

#include <windows.h>

#include <string>

#include "confined_decode.h"
#include "decoder_protocol_windows.h"

// How long an ended decoder is waited for, so that it is gone once the tool
// goes on (an end takes a few milliseconds).
constexpr DWORD kDecoderEndWaitMilliseconds = 1000;

// The decoder program's full path: kDecoderProgramName in the folder of the
// tool's own executable. Empty when that path cannot be had.
std::wstring DecoderProgramBesideTool();

// A job that ends its process when its last handle closes (the tool's death
// included), admits that one process only (its threads are not limited),
// and bounds its processor time and memory by `limits` and every use of
// the user interface. Null on failure.
HANDLE MakeDecoderJob(const DecoderLimits& limits);

// Starts `program` with `command` (its two handles must be inheritable)
// suspended, puts it into `job`, and only then lets it run. The process and
// thread handles go to `started`; false, with no process left, on any
// failure.
bool LaunchDecoder(const std::wstring& program, const DecoderCommand& command, HANDLE job,
                   PROCESS_INFORMATION& started);
