// What a PNG display's draw costs. BM_EncodePng runs the encoder alone over
// zlib levels, strategies and row filters on three frames: random pixels
// (the worst case), a photo-like one (smooth shading with a little noise)
// and a flat one. BM_Draw runs the library's whole draw into a file with the
// setting it uses, next to a raw display's draw.
//
// The measurements the PNG display's setting was chosen from (encode only,
// one core of a 16-core x86-64 build machine under load):
//                          random          photo-like      flat
//   stored, no filter      1.4 ms 393 KB   1.6 ms 393 KB   1.5 ms 393 KB
//   Z_RLE, sub             9-15 ms 333 KB  9-15 ms 160 KB  3 ms 1.3 KB
//   Z_RLE, no filter       10-12 ms 304 KB 8-12 ms 289 KB  7-10 ms 66 KB
//   Huffman only, sub      13 ms 333 KB    13 ms 159 KB    11 ms 50 KB
//   level 1, no filter     23 ms 307 KB    11-12 ms 160 KB 2-3 ms 2.4 KB
//   level 1, adaptive      28-35 ms 327 KB 15-23 ms 198 KB 5-7 ms 2.4 KB
//   level 6, sub           28 ms 334 KB    63 ms 121 KB    5 ms 1 KB
// A whole run of the tool takes 15-35 ms, and any compression at all costs
// zlib 10 ms or more on a picture with detail: stored blocks keep a draw
// within a few percent of a run, at 393 KB a frame, which a virtual display
// on a disk can afford.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frame_layout.h"
#include "png_encode.h"
#include "vantrel_lib.h"

namespace {

enum FrameKind { RandomFrame, PhotoLikeFrame, FlatFrame };
const char* const kFrameNames[] = {"random", "photo-like", "flat"};

std::uint16_t PhotoLikePixel(int x, int y, std::mt19937& random) {
  const double shade = 0.5 + 0.25 * std::sin(x / 37.0) + 0.2 * std::cos(y / 23.0 + x / 91.0);
  const int noise = static_cast<int>(random() % 3) - 1;
  const auto level = [&](int top) {
    return static_cast<unsigned>(std::clamp(static_cast<int>(shade * top) + noise, 0, top));
  };
  return static_cast<std::uint16_t>(level(31) << 11 | level(63) << 5 | level(31 - x * 31 / 479));
}

std::vector<std::uint8_t> MakeFrame(FrameKind kind) {
  std::mt19937 random(42);
  std::vector<std::uint8_t> frame(kFrameBufferBytes);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      std::uint16_t word = 0x8410;
      if (kind == RandomFrame) {
        word = static_cast<std::uint16_t>(random());
      }
      if (kind == PhotoLikeFrame) {
        word = PhotoLikePixel(x, y, random);
      }
      frame[FramePixelOffset(x, y)] = static_cast<std::uint8_t>(word & 0xff);
      frame[FramePixelOffset(x, y) + 1] = static_cast<std::uint8_t>(word >> 8);
    }
  }
  return frame;
}

struct NamedCompression {
  const char* name;
  int level;
  int strategy;
};
const NamedCompression kCompressions[] = {
    {"stored", 0, Z_DEFAULT_STRATEGY},
    {"level1", 1, Z_DEFAULT_STRATEGY},
    {"level6", 6, Z_DEFAULT_STRATEGY},
    {"level1-filtered", 1, Z_FILTERED},
    {"rle", 1, Z_RLE},
    {"huffman", 1, Z_HUFFMAN_ONLY},
};

struct NamedFilters {
  const char* name;
  int filters;
};
const NamedFilters kFilters[] = {
    {"none", PNG_FILTER_NONE},   {"sub", PNG_FILTER_SUB},       {"up", PNG_FILTER_UP},
    {"paeth", PNG_FILTER_PAETH}, {"adaptive", PNG_ALL_FILTERS},
};

void BM_EncodePng(benchmark::State& state) {
  const std::vector<std::uint8_t> frame = MakeFrame(static_cast<FrameKind>(state.range(0)));
  const NamedCompression& compression = kCompressions[state.range(1)];
  const NamedFilters& filters = kFilters[state.range(2)];
  const PngSettings settings = {compression.level, compression.strategy, filters.filters};
  std::vector<std::uint8_t> png;
  std::string reason;
  for (auto _ : state) {
    if (!EncodeFramePng(frame.data(), Rotation::Deg0, settings, png, reason)) {
      state.SkipWithError(reason.c_str());
      break;
    }
  }
  state.SetLabel(std::string(kFrameNames[state.range(0)]) + " " + compression.name + " " +
                 filters.name);
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_EncodePng)
    ->ArgsProduct({{RandomFrame, PhotoLikeFrame, FlatFrame}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

// The library's draw, file writing and renaming included, into a scratch
// directory under TMPDIR (default /tmp).
void BM_Draw(benchmark::State& state, const char* kind, FrameKind frame_kind) {
  std::string directory =
      (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
  if (mkdtemp(directory.data()) == nullptr) {
    state.SkipWithError("cannot make a scratch directory");
    return;
  }
  const std::string setting = std::string(kind) + ":" + directory + "/display0";
  setenv("VANTREL_DISPLAYS", setting.c_str(), 1);
  const std::vector<std::uint8_t> frame = MakeFrame(frame_kind);
  DisplayConfiguration config = {};
  void* const record = config.storage;
  VANTREL_GetDisplayConfiguration(0, record);
  VANTREL_Open(record, 0);
  for (auto _ : state) {
    if (VANTREL_DrawFullScreen(record, frame.data()) != 0) {
      state.SkipWithError("the draw failed");
      break;
    }
  }
  VANTREL_Close(record);
  state.counters["file_bytes"] =
      static_cast<double>(std::filesystem::file_size(directory + "/display0"));
  std::filesystem::remove_all(directory);
}
BENCHMARK_CAPTURE(BM_Draw, png_random, "png", RandomFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Draw, png_photo_like, "png", PhotoLikeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Draw, png_flat, "png", FlatFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Draw, raw_random, "raw", RandomFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
