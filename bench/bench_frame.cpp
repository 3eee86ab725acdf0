// What preparing a frame costs, per picture format: DecodeFrame in the
// benchmark's own process, and the confined decode of the same file, whose
// difference is the child's start, wait and shared block. The size bomb
// shows what refusing a wrong size from the header costs. The pictures are
// written into a scratch directory under TMPDIR (default /tmp) at start-up.
// Wall-clock time throughout: the parent's processor time leaves out the
// child's work.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "frame_builder.h"
#include "frame_decode.h"

namespace {

using Prepare = FrameOutcome (*)(const char*);

// The in-process decode opens the picture as the child does; FreeImage is
// loaded once, before the timing, as the tool's child loads it before it
// decodes.
FrameOutcome DecodeInProcess(const char* path) {
  static FreeImageCalls fi;
  static const bool loaded = LoadFreeImageCalls(fi);
  std::FILE* picture = loaded ? std::fopen(path, "rbe") : nullptr;
  if (picture == nullptr) {
    return FrameOutcome::ImageNotLoadable;
  }
  std::vector<std::uint8_t> frame(kFrameBytes);
  const FrameOutcome outcome = DecodeFrame(fi, picture, path, frame.data());
  std::fclose(picture);
  return outcome;
}

FrameOutcome DecodeConfined(const char* path) {
  PreparedFrame decode;
  const bool started = StartPrepareFrame(path, decode) == DecodeStart::Started;
  const FrameOutcome outcome =
      started ? PrepareFrame(decode) : FrameOutcome::ImageNotLoadable;
  ReleaseFrame(decode);
  return outcome;
}

void BM_Prepare(benchmark::State& state, Prepare prepare, const std::string& path,
                FrameOutcome wanted) {
  for (auto _ : state) {
    if (prepare(path.c_str()) != wanted) {
      state.SkipWithError("the picture did not give the outcome it should");
      break;
    }
  }
}

void Register(const std::string& name, const std::string& path, FrameOutcome wanted) {
  benchmark::RegisterBenchmark(("DecodeFrame/" + name).c_str(), BM_Prepare, &DecodeInProcess, path,
                               wanted)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("PrepareFrame/" + name).c_str(), BM_Prepare,
                               &DecodeConfined, path, wanted)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

bool RegisterAll(const std::string& directory) {
  for (const BenchPictureFile& file : kBenchPictures) {
    const std::string path = directory + "/" + file.name;
    if (!WriteBenchPicture(file.picture, path)) {
      return false;
    }
    Register(file.name, path, FrameOutcome::FrameReady);
  }
  const std::string bomb = directory + "/bomb.png";
  if (!WriteSizeBomb(bomb)) {
    return false;
  }
  Register("bomb.png", bomb, FrameOutcome::ImageWrongSize);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  std::string directory =
      (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
  if (mkdtemp(directory.data()) == nullptr) {
    return 1;
  }
  const bool ready = RegisterAll(directory);
  if (ready) {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(directory);
  return ready ? 0 : 1;
}
