// The decoder's calls on arm64 (aarch64) that are named otherwise
// elsewhere, measured in the arm64 guest (tests/arm).
#include "decoder_calls_linux.h"

namespace {

// glibc's fstat is newfstatat on the descriptor with an empty path.
constexpr const char* kOnThePicture[] = {"read", "lseek", "newfstatat"};
constexpr const char* kMapMemory[] = {"mmap", "mprotect"};
// There is no open.
constexpr const char* kOpens[] = {"openat"};

}  // namespace

const DecoderCalls kDecoderCalls =
    DecoderCallsWith(NamesOf(kOnThePicture), NamesOf(kMapMemory), NamesOf(kOpens));
