/*
 * Runs a program through posix_spawn and captures both output streams. RunProgram makes the pipes,
 * SpawnProgram builds the argument and environment arrays, Drain reads until both pipes close, and
 * only then is the child reaped. SpawnTool and SpawnProgram hand back a bare process id, which the
 * caller must wait for.
 */
#include "tool_run.h"
#include "tool_spawn_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#ifndef VANTREL_TOOL_PATH
#error "VANTREL_TOOL_PATH names the tool under test"
#endif

const char* const kConsoleLineEnd = "\n";

namespace {

// The pointers lead into the caller's strings, which must outlive them unchanged. The closing null
// marks the end for posix_spawn.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Reads both pipes to their ends together, so neither can fill and stall.
void Drain(int out_fd, int err_fd, ToolRun& run) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  while (open_pipes > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      // Hang-ups and errors count as events too, so a pipe closed without data still reaches the
      // read that returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        // poll ignores negative descriptors, so the finished pipe drops out while the other is
        // still read.
        fds[i].fd = -1;
        --open_pipes;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
}

}  // namespace

pid_t SpawnTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const posix_spawn_file_actions_t& actions) {
  return SpawnProgram(VANTREL_TOOL_PATH, args, env, actions);
}

ToolRun RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return RunProgram(VANTREL_TOOL_PATH, args, env);
}

pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const posix_spawn_file_actions_t& actions) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  // The child gets only `env` and the sanitizers' options, not the rest of this process's
  // environment.
  std::vector<std::string> envp = env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      envp.push_back(std::string(name) + "=" + value);
    }
  }
  pid_t pid = -1;
  std::vector<char*> c_argv = CStrings(argv);
  std::vector<char*> c_envp = CStrings(envp);
  const int spawned =
      posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, c_argv.data(), c_envp.data());
  return spawned == 0 ? pid : -1;
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
  int out_pipe[2];
  int err_pipe[2];
  ToolRun run;
  // Close-on-exec, so that runs started at once from several threads each
  // end when their own program does.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate made by dup2 isn't close-on-exec, so the child's output stays open while the
  // original pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  const pid_t pid = SpawnProgram(program, args, env, actions);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must close before Drain, or the reads would never see the end of the
  // pipes.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid > 0) {
    // Draining comes before waitpid, since a child blocked on a full pipe would never exit.
    Drain(out_pipe[0], err_pipe[0], run);
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    // A child killed by signal 9 gives status -1 and signal 9; one that exits with 3 gives status
    // 3 and signal 0.
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    run.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  return run;
}
