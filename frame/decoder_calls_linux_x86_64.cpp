// The decoder's calls on x86-64 that are named otherwise elsewhere,
// measured with scripts/decoder_calls.
#include "decoder_calls_linux.h"

namespace {

constexpr const char* kOnThePicture[] = {"read", "lseek"};
constexpr const char* kMapMemory[] = {"mmap", "mprotect"};
constexpr const char* kOpens[] = {"open", "openat"};
// glibc's fstat is newfstatat on the descriptor with an empty path.
constexpr const char* kFileStatus[] = {"newfstatat", "statx"};

}  // namespace

const DecoderCalls kDecoderCalls =
    DecoderCallsWith(NamesOf(kOnThePicture), NamesOf(kMapMemory), NamesOf(kOpens),
                     NamesOf(kFileStatus));
