// Lists every format FreeImage registers, one a line: its number, name,
// description and extension list. The Windows build and its Linux twin print
// the same listing when the Windows FreeImage.dll numbers its formats as
// Debian's Linux library does.
#include "freeimage_formats.h"

#include <cstdio>

namespace {

constexpr int kExitLoadFailed = 2;
constexpr int kExitWriteFailed = 3;

const char *OrNull(const char *text) { return text != nullptr ? text : "(null)"; }

}  // namespace

int main() {
  FormatCalls calls{};
  const LoadOutcome loaded = LoadFormatCalls(calls);
  if (loaded != LoadOutcome::Loaded) {
    std::fprintf(stderr, "%s\n",
                 loaded == LoadOutcome::NoLibrary ? "FreeImage not found" : "FreeImage lacks a listing call");
    return kExitLoadFailed;
  }
  const int count = calls.count();
  std::printf("count %d\n", count);
  for (int n = 0; n < count; ++n) {
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(n);
    std::printf("%d %s | %s | %s\n", n, OrNull(calls.format(fif)), OrNull(calls.description(fif)),
                OrNull(calls.extensions(fif)));
  }
  return std::fflush(stdout) == 0 ? 0 : kExitWriteFailed;
}
