// Fuzz target: the confined decode as the tool sees it. The input after its
// first byte is written to a file whose name's extension that byte picks,
// so that detection by name is reached as well as by contents. Whatever the
// file holds, the decode must answer one of its outcomes (a hang is
// libFuzzer's -timeout), give back every descriptor it took, hand over a
// frame block, zero behind the frame, and leave no child once the decode is
// released.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "frame_builder.h"
#include "fuzz_check.h"
#include "test_files.h"

namespace {

// Extensions FreeImage knows a format by, and two it does not. The seed
// corpus maker (make_corpus.py) picks from the same list.
constexpr const char* kExtensions[] = {
    "",     ".png", ".bmp",  ".jpg", ".tif", ".gif", ".ppm",  ".pgm", ".pbm", ".tga", ".pcx",
    ".ico", ".psd", ".webp", ".exr", ".hdr", ".jp2", ".j2k",  ".jxr", ".xpm", ".xbm", ".ras",
    ".iff", ".dds", ".pfm",  ".pct", ".sgi", ".g3",  ".wbmp", ".cut", ".raw", ".txt"};
constexpr std::size_t kExtensionCount = std::size(kExtensions);

std::string& Folder() {
  static std::string folder;
  return folder;
}

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
}

// libFuzzer's and the sanitizers' handlers would take a decoder's crash in
// the child for the fuzzer's own and write an artifact for it; the tool's
// child just dies by the signal, and so must this one.
void DefaultSignalsInChild() {
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGXFSZ, SIGINT, SIGTERM,
                           SIGUSR1, SIGUSR2, SIGALRM}) {
    sigaction(signal, &plain, nullptr);
  }
}

int LowestFreeDescriptor() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  FuzzCheck(fd >= 0, "cannot open /dev/null");
  close(fd);
  return fd;
}

// Each outcome is its own branch here, so that an input reaching an outcome
// no earlier one reached counts as new coverage.
bool IsOutcome(FrameOutcome outcome) {
  switch (outcome) {
    case FrameOutcome::FrameReady:
    case FrameOutcome::ImageNotLoadable:
    case FrameOutcome::ImageWrongSize:
    case FrameOutcome::ImageNotConvertible:
      return true;
  }
  return false;
}

bool ZeroBehindFrame(const std::uint8_t* frame) {
  for (std::size_t i = kFrameBytes; i < kFrameBufferBytes; ++i) {
    if (frame[i] != 0) {
      return false;
    }
  }
  return true;
}

void CheckFinished(const PreparedFrame& decode, FrameOutcome outcome) {
  FuzzCheck(IsOutcome(outcome), "an outcome outside the enumeration");
  FuzzCheck(decode.frame != nullptr, "a started decode without its shared block");
  FuzzCheck(outcome != FrameOutcome::FrameReady || ZeroBehindFrame(decode.frame),
            "bytes behind the frame are not zero");
}

// The release gives back the block and reaps the child, however it ended.
void CheckReleased(const PreparedFrame& released) {
  FuzzCheck(released.frame == nullptr && released.decoder == nullptr,
            "ReleaseFrame left something in the record");
  errno = 0;
  FuzzCheck(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD,
            "a decoding child outlived ReleaseFrame");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  Folder() = MakeTemporaryFolder("vantrel_fuzz_decode");
  std::atexit(RemoveFolder);
  FuzzCheck(pthread_atfork(nullptr, nullptr, DefaultSignalsInChild) == 0,
            "cannot set the child's signal handling");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in{data, size};
  const std::string path = Folder() + "/picture" + kExtensions[TakeByte(in) % kExtensionCount];
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data + in.at),
               static_cast<std::streamsize>(size - in.at));
    FuzzCheck(file.good(), "cannot write the picture file");
  }
  const int lowest_free = LowestFreeDescriptor();
  PreparedFrame decode;
  FuzzCheck(StartPrepareFrame(path.c_str(), decode) == DecodeStart::Started,
            "the decoder did not start");
  CheckFinished(decode, PrepareFrame(decode));
  ReleaseFrame(decode);
  CheckReleased(decode);
  FuzzCheck(LowestFreeDescriptor() == lowest_free, "the decode kept a descriptor");
  unlink(path.c_str());
  return 0;
}
