// probe_answer PICTURE [ROUNDS]: what the confined decoder's answer to the
// codecs' processor probes costs. The codecs of ARM builds open
// /proc/cpuinfo or /proc/self/auxv once per process to choose their vector
// code; the decoder's filter answers those opens EACCES, so they take the
// code they may assume without the probe. The picture is decoded ROUNDS
// times (default 5) from memory in each of two fresh processes, one whose
// opens go through and one whose opens get the decoder's answer, and the
// median and range of each is printed. Where the ranges overlap, the
// difference is within the machine's noise and is said to be so. On x86-64
// the codecs ask the processor itself, and both figures are the same decode.
#include <seccomp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <FreeImage.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "decoder_calls_linux.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every call allowed but the opens, which get the decoder's answer.
bool AnswerOpensAsTheDecoder() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  bool added = filter != nullptr;
  for (std::size_t i = 0; added && i < kDecoderCalls.opens.count; ++i) {
    const int call = seccomp_syscall_resolve_name(kDecoderCalls.opens.names[i]);
    added = call >= 0 && seccomp_rule_add_exact(filter, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
  }
  const bool loaded = added && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return loaded;
}

// Milliseconds of `rounds` decodes: the median and the range. A negative
// median: a decode failed.
struct Timing {
  double median = -1;
  double fastest = 0;
  double slowest = 0;
};

Timing DecodeMilliseconds(std::vector<BYTE>& bytes, int rounds) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    FIBITMAP* picture = FreeImage_LoadFromMemory(format, memory, 0);
    FreeImage_CloseMemory(memory);
    if (picture == nullptr) {
      return {};
    }
    FreeImage_Unload(picture);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front(), times.back()};
}

// One fresh process's timing, so that each codec probes anew.
Timing TimingInAChild(std::vector<BYTE>& bytes, int rounds, bool answered) {
  int report[2];
  if (pipe(report) != 0) {
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    const Timing timing =
        !answered || AnswerOpensAsTheDecoder() ? DecodeMilliseconds(bytes, rounds) : Timing{};
    const ssize_t written = write(report[1], &timing, sizeof(timing));
    _exit(written == sizeof(timing) ? 0 : 1);
  }
  close(report[1]);
  Timing timing;
  if (child < 0 || read(report[0], &timing, sizeof(timing)) != sizeof(timing)) {
    timing = {};
  }
  close(report[0]);
  if (child > 0) {
    waitpid(child, nullptr, 0);
  }
  return timing;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 5;
  if ((argc != 2 && argc != 3) || rounds < 1) {
    std::fprintf(stderr, "usage: probe_answer PICTURE [ROUNDS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    std::fprintf(stderr, "probe_answer: cannot read %s\n", argv[1]);
    return 1;
  }
  const Timing open = TimingInAChild(bytes, rounds, false);
  const Timing answered = TimingInAChild(bytes, rounds, true);
  if (open.median < 0 || answered.median < 0) {
    std::printf("%s: a decode failed: no figure\n", argv[1]);
    return 1;
  }
  const bool overlap = open.fastest <= answered.slowest && answered.fastest <= open.slowest;
  std::printf(
      "%s: median of %d decodes (range), probes open %.1f ms (%.1f-%.1f), answered EACCES "
      "%.1f ms (%.1f-%.1f): %+.0f%%%s\n",
      argv[1], rounds, open.median, open.fastest, open.slowest, answered.median, answered.fastest,
      answered.slowest, 100.0 * (answered.median - open.median) / open.median,
      overlap ? ", within the noise (the ranges overlap)" : "");
  return 0;
}
