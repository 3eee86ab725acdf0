// The decoder's calls on 32-bit ARM (armhf, EABI) that are named otherwise
// elsewhere, measured in the armhf guest (tests/fb/guest).
#include "decoder_calls_linux.h"

namespace {

// glibc's lseek is _llseek, its fstat statx on the descriptor with an
// empty path (there is no newfstatat).
constexpr const char* kOnThePicture[] = {"read", "_llseek"};
// There is no mmap: mmap2 takes the offset in pages.
constexpr const char* kMapMemory[] = {"mmap2", "mprotect"};
constexpr const char* kOpens[] = {"open", "openat"};
constexpr const char* kFileStatus[] = {"statx", "fstatat64"};

}  // namespace

const DecoderCalls kDecoderCalls =
    DecoderCallsWith(NamesOf(kOnThePicture), NamesOf(kMapMemory), NamesOf(kOpens),
                     NamesOf(kFileStatus));
