// make_pictures DIR: writes the benchmark pictures and the size bomb into
// DIR, one file name a line on standard output, for bench/run_e2e.sh.
#include <cstdio>
#include <string>

#include "bench_pictures.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures DIR\n");
    return 2;
  }
  const std::string directory = argv[1];
  for (const BenchPictureFile& file : kBenchPictures) {
    if (!WriteBenchPicture(file.picture, directory + "/" + file.name)) {
      std::fprintf(stderr, "make_pictures: cannot write %s\n", file.name);
      return 1;
    }
    std::printf("%s\n", file.name);
  }
  if (!WriteSizeBomb(directory + "/bomb.png")) {
    std::fprintf(stderr, "make_pictures: cannot write bomb.png\n");
    return 1;
  }
  return 0;
}
