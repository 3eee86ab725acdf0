// What the tool and its decoding process agree on under Windows: the
// decoder's command line, which names the two handles it inherits, the
// picture, the task and the shared block's size, and its exit code, which
// is its one report.
#pragma once

#include <windows.h>

#include <string>

#include "confined_decode.h"
#include "frame_builder.h"

// The decoder program, found beside the tool's own executable.
constexpr const wchar_t* kDecoderProgramName = L"vantrel_decoder.exe";

// What the decoder is started with: the picture, opened read-only by the
// tool; the shared block's section; the picture's name, which serves only
// FreeImage's guess of a format from the name; which of its built-in tasks
// runs; and how many bytes of the section it maps.
struct DecoderCommand {
  HANDLE picture = nullptr;
  HANDLE section = nullptr;
  std::string name;  // the bytes the tool was given, whatever their code page
  BuiltInTask task = BuiltInTask::DecodeFrame;
  std::size_t block_bytes = kFrameBufferBytes;
};

// The command line that starts `program` with `command`, written so that
// the C runtime's parsing gives the decoder back exactly these arguments.
std::wstring DecoderCommandLine(const std::wstring& program, const DecoderCommand& command);
// The command the decoder was started with; false for any other arguments.
bool ParseDecoderCommand(int argc, const wchar_t* const* argv, DecoderCommand& command);

// The exit code that reports `outcome`.
DWORD ExitCodeOf(FrameOutcome outcome);
// The exit code of a decoder that could not confine itself.
DWORD UnconfinedExitCode();
// True, with the outcome, when `code` is a report. An exception code, the
// code of a killed decoder, or any code outside the table is none.
bool OutcomeOfExitCode(DWORD code, FrameOutcome& outcome);
