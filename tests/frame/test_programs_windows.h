// The programs the Windows tests of the confined decode run, all built
// into one folder.
#pragma once

#include <string>

// The full path of the program `name` in the folder of the running one.
std::wstring ProgramBesideThisOne(const wchar_t* name);

constexpr const wchar_t* kProbeDecoderName = L"frame_probe_decoder.exe";
constexpr const wchar_t* kDecodeHolderName = L"frame_decode_holder.exe";
// The probe decoder's task, chosen through the environment it inherits.
constexpr const char* kProbeVariable = "VANTREL_PROBE";
