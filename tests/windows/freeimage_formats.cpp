// Lists every format FreeImage registers, one a line: its number, name,
// description and extension list; then, for each picture named on the
// command line, the format FreeImage finds, the size, and a digest of the
// 5-6-5 pixels it converts the picture to. The Windows build and its Linux
// twin print the same listing when the Windows FreeImage.dll numbers its
// formats as Debian's Linux library does and decodes the same pixels.
#include "freeimage_formats.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr int kExitLoadFailed = 2;
constexpr int kExitWriteFailed = 3;
constexpr unsigned kBytesPer565Pixel = 2;
constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

const char *OrNull(const char *text) { return text != nullptr ? text : "(null)"; }

void ListFormats(const FreeImageCalls &calls) {
  const int count = calls.count();
  std::printf("count %d\n", count);
  for (int n = 0; n < count; ++n) {
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(n);
    std::printf("%d %s | %s | %s\n", n, OrNull(calls.format(fif)), OrNull(calls.description(fif)),
                OrNull(calls.extensions(fif)));
  }
}

// FNV-1a over the rows' pixels, without the padding at each row's end.
std::uint64_t Digest(const FreeImageCalls &calls, FIBITMAP *dib) {
  const unsigned row_bytes = calls.width(dib) * kBytesPer565Pixel;
  const unsigned pitch = calls.pitch(dib);
  const BYTE *bits = calls.bits(dib);
  std::uint64_t hash = kFnvOffset;
  for (unsigned y = 0; y < calls.height(dib); ++y) {
    for (unsigned x = 0; x < row_bytes; ++x) {
      hash = (hash ^ bits[static_cast<std::size_t>(y) * pitch + x]) * kFnvPrime;
    }
  }
  return hash;
}

void DescribePicture(const FreeImageCalls &calls, const char *path) {
  const FREE_IMAGE_FORMAT fif = calls.file_type(path, 0);
  FIBITMAP *dib = fif == FIF_UNKNOWN ? nullptr : calls.load(fif, path, 0);
  if (dib == nullptr) {
    std::printf("%s %s not loaded\n", path, OrNull(calls.format(fif)));
    return;
  }
  FIBITMAP *converted = calls.to_565(dib);
  if (converted == nullptr) {
    std::printf("%s %s %ux%u not converted\n", path, calls.format(fif), calls.width(dib), calls.height(dib));
  } else {
    std::printf("%s %s %ux%u %016llx\n", path, calls.format(fif), calls.width(converted), calls.height(converted),
                static_cast<unsigned long long>(Digest(calls, converted)));
    calls.unload(converted);
  }
  calls.unload(dib);
}

}  // namespace

int main(int argc, char **argv) {
  FreeImageCalls calls{};
  const LoadOutcome loaded = LoadFreeImageCalls(calls);
  if (loaded != LoadOutcome::Loaded) {
    std::fprintf(stderr, "%s\n", loaded == LoadOutcome::NoLibrary ? "FreeImage not found" : "FreeImage lacks a call");
    return kExitLoadFailed;
  }
  ListFormats(calls);
  for (int i = 1; i < argc; ++i) {
    DescribePicture(calls, argv[i]);
  }
  return std::fflush(stdout) == 0 ? 0 : kExitWriteFailed;
}
