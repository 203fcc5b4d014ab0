#pragma once
// Starting helper programs: always posix_spawnp with an argument vector, never
// a shell, so no outside text is ever parsed as a command line.

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::desktop {

// A file descriptor of ours that the child sees as `child_fd`.
struct Redirect {
  int parent_fd = -1;
  int child_fd = -1;
};

// Starts argv[0] (searched in PATH unless it holds a '/') with `argv` as its
// arguments and our environment. Returns 0, or the errno value (ENOENT: no such program).
int spawn(const std::vector<std::string>& argv, pid_t& pid, const std::vector<Redirect>& redirects = {});

}  // namespace platform::desktop
