// Starts the built tool with its descriptors set up by the caller, for
// tests of how a run ends when its surroundings are hostile.
#pragma once

#include <spawn.h>

#include <string>
#include <vector>

// Starts the tool as RunTool does, its descriptors as `actions` set them,
// and leaves the waiting to the caller. The child's pid, or -1.
pid_t SpawnTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const posix_spawn_file_actions_t& actions);

// The same for another of the built programs, named by its path.
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const posix_spawn_file_actions_t& actions);
