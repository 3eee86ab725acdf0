// What preparing a frame costs, per picture format: PrepareFrame in the
// benchmark's own process, and PrepareFrameConfined on the same file, whose
// difference is the child's start, wait and shared block. The size bomb
// shows what refusing a wrong size from the header costs. The pictures are
// written into a scratch directory under TMPDIR (default /tmp) at start-up.
// Wall-clock time throughout: the parent's processor time leaves out the
// child's work.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench_pictures.h"
#include "confined_decode.h"
#include "frame_builder.h"

namespace {

using Prepare = PreparedFrame (*)(const char*);

void BM_Prepare(benchmark::State& state, Prepare prepare, const std::string& path,
                FrameOutcome wanted) {
  for (auto _ : state) {
    PreparedFrame prepared = prepare(path.c_str());
    const bool as_wanted = prepared.outcome == wanted;
    ReleaseFrame(prepared);
    if (!as_wanted) {
      state.SkipWithError("the picture did not give the outcome it should");
      break;
    }
  }
}

void Register(const std::string& name, const std::string& path, FrameOutcome wanted) {
  benchmark::RegisterBenchmark(("PrepareFrame/" + name).c_str(), BM_Prepare, &PrepareFrame, path,
                               wanted)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("PrepareFrameConfined/" + name).c_str(), BM_Prepare,
                               &PrepareFrameConfined, path, wanted)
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
