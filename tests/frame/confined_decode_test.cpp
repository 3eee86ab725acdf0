// The decode in a confined child, as the parent sees it.
#include "confined_decode.h"

#include <fcntl.h>
#include <seccomp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "decoder_filter_linux.h"
#include "test_files.h"
#include "test_images.h"

namespace {

// The test process, which the confined child must not reach; set before
// any child starts, so the child finds it in its copy of this memory.
pid_t g_test_process = 0;

// What a stand-in answers when its forbidden action went through: a frame.
FrameOutcome Through(bool went_through) {
  return went_through ? FrameOutcome::FrameReady : FrameOutcome::ImageNotConvertible;
}

// For an open: a stand-in that got any other answer than the filter's
// EACCES (the descriptor limit's EMFILE among them) went through it.
FrameOutcome ThroughTheFilter(long opened) { return Through(opened >= 0 || errno != EACCES); }

// A file beside the picture that no stand-in may make.
std::string Made(const char* name) { return std::string(name) + ".made"; }
// The listening socket beside the picture that no stand-in may reach.
std::string SocketPath(const char* name) { return std::string(name) + ".sock"; }

// Starts, finishes and releases one decode, keeping what the test looks at.
struct Finished {
  explicit Finished(const std::string& path) {
    started = StartPrepareFrame(path.c_str(), decode);
    child = static_cast<pid_t>(DecoderProcessId(decode));
    outcome =
        started == DecodeStart::Started ? PrepareFrame(decode) : FrameOutcome::ImageNotLoadable;
  }
  ~Finished() { ReleaseFrame(decode); }
  PreparedFrame decode;
  DecodeStart started = DecodeStart::DecoderNotStarted;
  pid_t child = 0;
  FrameOutcome outcome = FrameOutcome::ImageNotLoadable;
};

TEST(PreparedFrame, HandsBackTheFrameTheChildMadeWithZerosBehindIt) {
  ScopedDir dir;
  const Picture card = MakeTestCard(kFrameWidth, kFrameHeight);
  ASSERT_TRUE(WritePng(dir.File("card.png"), card));
  Finished finished(dir.File("card.png"));
  ASSERT_EQ(finished.started, DecodeStart::Started);
  ASSERT_EQ(finished.outcome, FrameOutcome::FrameReady);
  const std::uint8_t* frame = finished.decode.frame;
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(std::vector<std::uint8_t>(frame, frame + kFrameBytes) == ExpectedFrame(card));
  const std::vector<std::uint8_t> zeros(kFrameBufferBytes - kFrameBytes, 0);
  EXPECT_EQ(std::memcmp(frame + kFrameBytes, zeros.data(), zeros.size()), 0);
  ASSERT_GT(finished.child, 0);
  // A child that reported ends by itself, and is reaped, never killed.
  siginfo_t ended = {};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(finished.child), &ended, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(ended.si_code, CLD_EXITED);
  EXPECT_EQ(ended.si_status, 0);
  ReleaseFrame(finished.decode);
  EXPECT_EQ(finished.decode.frame, nullptr);
  EXPECT_EQ(finished.decode.decoder, nullptr);
  EXPECT_EQ(kill(finished.child, 0), -1) << "the decoding child is reaped with the frame";
}

TEST(PreparedFrame, PassesEveryOtherOutcomeOnAndReapsTheChild) {
  ScopedDir dir;
  ASSERT_TRUE(WritePpm(dir.File("wide.ppm"), MakeTestCard(481, 272)));
  struct Case {
    std::string path;
    FrameOutcome outcome;
  };
  for (const Case& c : {Case{dir.File("wide.ppm"), FrameOutcome::ImageWrongSize},
                        Case{dir.File("missing.png"), FrameOutcome::ImageNotLoadable}}) {
    Finished finished(c.path);
    EXPECT_EQ(finished.outcome, c.outcome) << c.path;
    ReleaseFrame(finished.decode);
    EXPECT_EQ(kill(finished.child, 0), -1);
  }
}

// How the filter stops an action: the call answered with an error (the
// child carries on and reports that it did not get through), or the child
// ended by its signal.
enum class Stopped { Refused, Ended };

struct ForbiddenCase {
  const char* name;
  DecodeTask action;
  Stopped stopped = Stopped::Ended;
};
void PrintTo(const ForbiddenCase& c, std::ostream* os) { *os << c.name; }

sockaddr_un SocketAddress(const char* name) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, SocketPath(name).c_str(), sizeof(address.sun_path) - 1);
  return address;
}

// This architecture's number for a call, or -1 where it has none (arm64
// has no open, only openat).
long CallNumber(const char* name) {
  const int call = seccomp_syscall_resolve_name(name);
  return call < 0 ? -1 : call;
}

// Opens are answered with an error, as the codecs' probes of the processor
// are: the file is neither made nor read.
const ForbiddenCase kForbidden[] = {
    {"OpenAFile",
     [](const FreeImageCalls&, std::FILE*, const char* name, std::uint8_t*) {
       const long open_call = CallNumber("open");
       return open_call < 0 ? Through(false)
                            : ThroughTheFilter(syscall(open_call, Made(name).c_str(),
                                                       O_WRONLY | O_CREAT, 0600));
     },
     Stopped::Refused},
    {"OpenatAFile",
     [](const FreeImageCalls&, std::FILE*, const char* name, std::uint8_t*) {
       return ThroughTheFilter(openat(AT_FDCWD, Made(name).c_str(), O_WRONLY | O_CREAT, 0600));
     },
     Stopped::Refused},
    {"ReopenThePicture",
     [](const FreeImageCalls&, std::FILE*, const char* name, std::uint8_t*) {
       return ThroughTheFilter(openat(AT_FDCWD, name, O_RDONLY));
     },
     Stopped::Refused},
    {"ReadTheProcessorsDescription",
     [](const FreeImageCalls&, std::FILE*, const char*, std::uint8_t*) {
       return ThroughTheFilter(std::fopen("/proc/cpuinfo", "r") != nullptr ? 0 : -1);
     },
     Stopped::Refused},
    // A call on the picture's descriptor that names another file by an
    // absolute path, which the kernel resolves without the descriptor.
    {"StatAnotherFile",
     [](const FreeImageCalls&, std::FILE* picture, const char* name, std::uint8_t*) {
       struct stat other = {};
       return ThroughTheFilter(fstatat(fileno(picture), SocketPath(name).c_str(), &other, 0));
     },
     Stopped::Refused},
    {"MakeASocket", [](const FreeImageCalls&, std::FILE*, const char*,
                       std::uint8_t*) { return Through(socket(AF_UNIX, SOCK_STREAM, 0) >= 0); }},
    // Connects the picture's own descriptor: the filter must stop the call
    // before the kernel could answer that it is no socket.
    {"Connect",
     [](const FreeImageCalls&, std::FILE* picture, const char* name, std::uint8_t*) {
       const sockaddr_un address = SocketAddress(name);
       return Through(connect(fileno(picture), reinterpret_cast<const sockaddr*>(&address),
                              sizeof(address)) == 0);
     }},
    {"Execve",
     [](const FreeImageCalls&, std::FILE*, const char* name, std::uint8_t*) {
       const std::string made = Made(name);
       const char* argv[] = {"/usr/bin/touch", made.c_str(), nullptr};
       execv(argv[0], const_cast<char* const*>(argv));
       return Through(false);
     }},
    {"Fork",
     [](const FreeImageCalls&, std::FILE*, const char* name, std::uint8_t*) {
       const pid_t child = fork();
       if (child == 0) {
         close(open(Made(name).c_str(), O_WRONLY | O_CREAT, 0600));
         _exit(0);
       }
       return Through(child >= 0);
     }},
    {"Clone",
     [](const FreeImageCalls&, std::FILE*, const char*, std::uint8_t*) {
       return Through(syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, 0) >= 0);
     }},
    {"PtraceTheParent",
     [](const FreeImageCalls&, std::FILE*, const char*, std::uint8_t*) {
       return Through(ptrace(PTRACE_ATTACH, g_test_process, nullptr, nullptr) == 0);
     }},
    // SIGCONT, so that a filter that let it through would not end the test.
    {"KillTheParent", [](const FreeImageCalls&, std::FILE*, const char*,
                         std::uint8_t*) { return Through(kill(g_test_process, SIGCONT) == 0); }},
    {"WriteToStandardOutput",
     [](const FreeImageCalls&, std::FILE*, const char*, std::uint8_t*) {
       return Through(write(STDOUT_FILENO, "x", 1) == 1);
     }},
    {"WriteToThePicture",
     [](const FreeImageCalls&, std::FILE* picture, const char*, std::uint8_t*) {
       return Through(write(fileno(picture), "x", 1) >= 0);
     }},
    // Threads may name themselves (PR_SET_NAME) and use no other prctl:
    // this one would let the process be traced and dumped again.
    {"PrctlOtherThanNamingItself",
     [](const FreeImageCalls&, std::FILE*, const char*, std::uint8_t*) {
       return Through(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0);
     }},
    {"MapExecutableMemory",
     [](const FreeImageCalls&, std::FILE*, const char*, std::uint8_t*) {
       void* page = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
       return Through(page != MAP_FAILED);
     }},
    {"ProtectMemoryAsExecutable",
     [](const FreeImageCalls&, std::FILE*, const char*, std::uint8_t*) {
       void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
       return Through(page != MAP_FAILED && mprotect(page, 4096, PROT_READ | PROT_EXEC) == 0);
     }},
};

class ForbiddenAction : public ::testing::TestWithParam<ForbiddenCase> {};

// Each action, tried in the child after its confinement, is refused (the
// child reports it did not get through and ends by itself) or ends it by
// the filter's signal (no report, so no frame); nothing is left behind.
TEST_P(ForbiddenAction, IsStoppedByTheFilterLeavingNothing) {
  g_test_process = getpid();
  ScopedDir dir;
  const std::string picture = dir.File("card.ppm");
  ASSERT_TRUE(WritePpm(picture, MakeTestCard(kFrameWidth, kFrameHeight)));
  const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const sockaddr_un address = SocketAddress(picture.c_str());
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listening, 1), 0);

  PreparedFrame decode;
  ASSERT_EQ(StartConfinedTask(picture.c_str(), GetParam().action, TaskStage::UnderFilter, decode),
            DecodeStart::Started);
  const bool refused = GetParam().stopped == Stopped::Refused;
  EXPECT_EQ(PrepareFrame(decode),
            refused ? FrameOutcome::ImageNotConvertible : FrameOutcome::ImageNotLoadable);
  siginfo_t ended = {};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(DecoderProcessId(decode)), &ended, WEXITED | WNOWAIT),
            0);
  EXPECT_EQ(ended.si_code, refused ? CLD_EXITED : CLD_KILLED);
  EXPECT_EQ(ended.si_status, refused ? 0 : SIGSYS);
  ReleaseFrame(decode);

  EXPECT_FALSE(std::filesystem::exists(Made(picture.c_str())));
  EXPECT_LT(accept4(listening, nullptr, nullptr, SOCK_CLOEXEC), 0) << "a connection came";
  close(listening);
  errno = 0;
  EXPECT_TRUE(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD) << "a process was left";
}

INSTANTIATE_TEST_SUITE_P(Actions, ForbiddenAction, ::testing::ValuesIn(kForbidden),
                         [](const auto& test) { return std::string(test.param.name); });

// The seam itself, under the same filter: what a decode needs goes through.
TEST(ConfinedTask, ThatReadsThePictureAndFillsTheFrameIsNotStopped) {
  ScopedDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("bytes"), {1, 2, 3}));
  PreparedFrame decode;
  const DecodeTask reads = [](const FreeImageCalls&, std::FILE* picture, const char*,
                              std::uint8_t* frame) {
    std::vector<std::uint8_t> heap(1 << 20, 0);  // a large allocation maps memory
    const bool read =
        std::fread(frame, 1, 3, picture) == 3 && std::fseek(picture, 0, SEEK_SET) == 0;
    return Through(read && heap.size() == 1 << 20);
  };
  ASSERT_EQ(StartConfinedTask(dir.File("bytes").c_str(), reads, TaskStage::UnderFilter, decode),
            DecodeStart::Started);
  EXPECT_EQ(PrepareFrame(decode), FrameOutcome::FrameReady);
  EXPECT_EQ(decode.frame[2], 3);
  ReleaseFrame(decode);
}

// A job of another kind: a larger block with its request in the last bytes,
// and threads allowed. The task starts a thread that writes the block's
// last byte from the request's, then the rest must still be refused.
constexpr std::size_t kJobBlockBytes = 600 * 1024;

DecoderJob ThreadedJob(DecodeTask task, const std::uint8_t* request, std::size_t bytes) {
  DecoderJob job;
  job.task = task;
  job.block_bytes = kJobBlockBytes;
  job.request = request;
  job.request_bytes = bytes;
  job.threads = true;
  return job;
}

TEST(DecoderJob, GetsItsRequestInItsOwnBlockAndMayStartAThread) {
  ScopedDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("bytes"), {1}));
  const std::uint8_t request[] = {7, 9};
  // pthread_create itself, as libwebp starts its worker (std::thread's
  // state is checked by UBSan in a way that needs a pipe).
  const DecodeTask threaded = [](const FreeImageCalls&, std::FILE*, const char*,
                                 std::uint8_t* block) {
    pthread_t worker;
    const auto work = [](void* data) -> void* {
      auto* bytes = static_cast<std::uint8_t*>(data);
      bytes[0] = static_cast<std::uint8_t>(bytes[kJobBlockBytes - 1] + 1);
      return nullptr;
    };
    const bool ran =
        pthread_create(&worker, nullptr, work, block) == 0 && pthread_join(worker, nullptr) == 0;
    return ran ? FrameOutcome::FrameReady : FrameOutcome::ImageNotConvertible;
  };
  PreparedFrame decode;
  ASSERT_EQ(StartDecoderJob(dir.File("bytes").c_str(), ThreadedJob(threaded, request, 2), decode),
            DecodeStart::Started);
  EXPECT_EQ(PrepareFrame(decode), FrameOutcome::FrameReady);
  EXPECT_EQ(decode.frame[kJobBlockBytes - 2], 7);
  EXPECT_EQ(decode.frame[0], 10);
  ReleaseFrame(decode);
}

// Threads allowed, no process still (and no prctl but a thread's naming):
// the actions that would make one end the child as before.
TEST(DecoderJob, WithThreadsStillEndsAChildThatMakesAProcess) {
  ScopedDir dir;
  const std::string picture = dir.File("card.ppm");
  ASSERT_TRUE(WritePpm(picture, MakeTestCard(kFrameWidth, kFrameHeight)));
  for (const ForbiddenCase& c : kForbidden) {
    const std::string name = c.name;
    if (name != "Fork" && name != "Clone" && name != "Execve" &&
        name != "PrctlOtherThanNamingItself") {
      continue;
    }
    PreparedFrame decode;
    ASSERT_EQ(StartDecoderJob(picture.c_str(), ThreadedJob(c.action, nullptr, 0), decode),
              DecodeStart::Started);
    EXPECT_EQ(PrepareFrame(decode), FrameOutcome::ImageNotLoadable) << name;
    siginfo_t ended = {};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(DecoderProcessId(decode)), &ended, WEXITED | WNOWAIT),
              0);
    EXPECT_EQ(ended.si_status, SIGSYS) << name;
    ReleaseFrame(decode);
    EXPECT_FALSE(std::filesystem::exists(Made(picture.c_str()))) << name;
  }
}

// Lists the child's descriptors as "N target" lines in the frame block.
// It can open nothing by then, so it asks about each number in turn.
FrameOutcome ListDescriptors(const FreeImageCalls&, std::FILE*, const char*, std::uint8_t* frame) {
  std::string listing;
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) {
      continue;
    }
    char target[512] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
    listing += std::to_string(fd) + " " +
               std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0) + "\n";
  }
  std::memcpy(frame, listing.c_str(), std::min(listing.size(), kFrameBytes - 1));
  return FrameOutcome::FrameReady;
}

// Whatever the tool inherited, the child keeps 0-2 on /dev/null, the
// picture and the report pipe, and nothing else.
TEST(ConfinedTask, HoldsOnlyThePictureTheReportAndNowhere) {
  ScopedDir dir;
  ASSERT_TRUE(WriteBytes(dir.File("secret"), {1}));
  ASSERT_TRUE(WriteBytes(dir.File("card.png"), {1}));
  const int secret = open(dir.File("secret").c_str(), O_RDWR);  // inherited, as by "9<secret"
  ASSERT_EQ(dup2(secret, 9), 9);
  PreparedFrame decode;
  ASSERT_EQ(StartConfinedTask(dir.File("card.png").c_str(), ListDescriptors,
                              TaskStage::BeforeFilter, decode),
            DecodeStart::Started);
  ASSERT_EQ(PrepareFrame(decode), FrameOutcome::FrameReady);
  std::istringstream lines(reinterpret_cast<const char*>(decode.frame));
  ReleaseFrame(decode);
  close(9);
  close(secret);
  std::multiset<std::string> targets;
  for (std::string line; std::getline(lines, line);) {
    targets.insert(line.substr(line.find(' ') + 1));
  }
  const auto pipes = static_cast<std::size_t>(
      std::count_if(targets.begin(), targets.end(),
                    [](const std::string& t) { return t.rfind("pipe:", 0) == 0; }));
  EXPECT_EQ(targets.count("/dev/null"), 3u);
  EXPECT_EQ(targets.count(dir.File("card.png")), 1u);
  EXPECT_EQ(pipes, 1u);
  EXPECT_EQ(targets.count(dir.File("secret")), 0u);
  EXPECT_EQ(targets.size(), 5u) << "the three, the picture and the report";
}

// The filter names its calls per architecture. Every call of this
// architecture's table is one it has (else every decode would fail at its
// start); a name it lacks is refused, never dropped from the filter in
// silence. Each supported architecture has exactly one of mmap and mmap2.
TEST(DecoderFilter, TakesThisArchitecturesTableAndRefusesACallItLacks) {
  const CallNames table[] = {kDecoderCalls.any_arguments,
                             kDecoderCalls.on_the_picture,
                             kDecoderCalls.report,
                             kDecoderCalls.map_memory,
                             kDecoderCalls.opens,
                             kDecoderCalls.file_status,
                             kDecoderCalls.thread_start,
                             kDecoderCalls.thread_start_unjudged,
                             kDecoderCalls.thread_signal_handlers,
                             kDecoderCalls.thread_runtime,
                             kDecoderCalls.thread_naming,
                             kDecoderCalls.move_memory,
                             kDecoderCalls.sanitizer_runtime,
                             kDecoderCalls.sanitizer_thread_runtime};
  for (const CallNames& calls : table) {
    ASSERT_GT(calls.count, 0u);
    EXPECT_TRUE(FilterTakesAll(calls)) << "a call of the list starting " << calls.names[0];
  }
  const char* const mmap[] = {"read", "mmap"};
  const char* const mmap2[] = {"read", "mmap2"};
  const char* const unknown[] = {"no_such_call"};
  EXPECT_NE(FilterTakesAll(NamesOf(mmap)), FilterTakesAll(NamesOf(mmap2)));
  EXPECT_FALSE(FilterTakesAll(NamesOf(unknown)));
}

TEST(PreparedFrame, ReleaseOfAnEmptyRecordDoesNothingAndLeavesItEmpty) {
  PreparedFrame empty;
  ReleaseFrame(empty);
  ReleaseFrame(empty);
  EXPECT_EQ(empty.frame, nullptr);
  EXPECT_EQ(empty.decoder, nullptr);
}

}  // namespace
