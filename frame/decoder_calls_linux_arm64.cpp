// The decoder's calls on arm64 (aarch64) that are named otherwise
// elsewhere, measured in the arm64 guest (tests/fb/guest, fb_guest_arm64).
#include "decoder_calls_linux.h"

namespace {

constexpr const char* kOnThePicture[] = {"read", "lseek"};
constexpr const char* kMapMemory[] = {"mmap", "mprotect"};
// There is no open.
constexpr const char* kOpens[] = {"openat"};
// glibc's fstat is newfstatat on the descriptor with an empty path.
constexpr const char* kFileStatus[] = {"newfstatat", "statx"};

}  // namespace

const DecoderCalls kDecoderCalls =
    DecoderCallsWith(NamesOf(kOnThePicture), NamesOf(kMapMemory), NamesOf(kOpens),
                     NamesOf(kFileStatus));
