// What putting one frame into framebuffer memory costs, per device pixel
// layout: the 5-6-5 layout the frame already has (a row copy), 5-6-5 with
// red and blue swapped, and 32-bit pixels, each on a panel of the frame's
// size and centred on a larger 800 x 480 one, and turned a quarter onto a
// 272 x 480 portrait panel (every layout then converts pixel by pixel,
// reading the frame down its columns). Plain memory stands in for the
// device's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "fb_pixels.h"
#include "frame_layout.h"

namespace {

const FbPixelFormat kRgb565 = {16, {11, 5}, {5, 6}, {0, 5}, {0, 0}};
const FbPixelFormat kBgr565 = {16, {0, 5}, {5, 6}, {11, 5}, {0, 0}};
const FbPixelFormat kXrgb8888 = {32, {16, 8}, {8, 8}, {0, 8}, {0, 0}};

struct Panel {
  unsigned width, height;
};
constexpr Panel kFramePanel = {kFrameWidth, kFrameHeight};
constexpr Panel kLargePanel = {800, 480};
constexpr Panel kPortraitPanel = {kFrameHeight, kFrameWidth};

std::vector<std::uint8_t> RandomFrame() {
  std::mt19937 random(7);
  std::vector<std::uint8_t> frame(kFrameBufferBytes);
  std::generate(frame.begin(), frame.end(), [&] { return static_cast<std::uint8_t>(random()); });
  return frame;
}

void BM_PlaceFrame(benchmark::State& state, FbPixelFormat format, Panel panel,
                   Rotation rotation = Rotation::Deg0) {
  const std::size_t pixel_bytes = format.bits_per_pixel / 8;
  const TurnedSize turned = TurnedFrameSize(rotation);
  const FbPlacement placement = {panel.width * pixel_bytes, (panel.width - turned.width) / 2,
                                 (panel.height - turned.height) / 2, rotation};
  std::vector<std::uint8_t> memory(placement.line_length * panel.height);
  const std::vector<std::uint8_t> frame = RandomFrame();
  for (auto _ : state) {
    if (FbPlaceFrame(format, placement, frame.data(), memory.data(), memory.size()) !=
        FbPlaceOutcome::Placed) {
      state.SkipWithError("the frame did not fit the panel");
      break;
    }
    benchmark::DoNotOptimize(memory.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
}
BENCHMARK_CAPTURE(BM_PlaceFrame, rgb565, kRgb565, kFramePanel)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlaceFrame, bgr565, kBgr565, kFramePanel)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlaceFrame, xrgb8888, kXrgb8888, kFramePanel)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlaceFrame, rgb565_800x480, kRgb565, kLargePanel)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlaceFrame, bgr565_800x480, kBgr565, kLargePanel)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlaceFrame, xrgb8888_800x480, kXrgb8888, kLargePanel)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlaceFrame, rgb565_portrait90, kRgb565, kPortraitPanel, Rotation::Deg90)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlaceFrame, xrgb8888_portrait90, kXrgb8888, kPortraitPanel, Rotation::Deg90)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
