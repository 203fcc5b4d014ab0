#include "platform/desktop/process.h"

#include <spawn.h>

#include <cassert>

extern char** environ;

namespace platform::desktop {

int spawn(const std::vector<std::string>& argv, pid_t& pid, const std::vector<Redirect>& redirects) {
  assert(!argv.empty() && "spawn needs at least the program name");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the child's copy, so parents can open every
  // descriptor with O_CLOEXEC and only the redirected ones reach the child.
  for (const Redirect& r : redirects) posix_spawn_file_actions_adddup2(&actions, r.parent_fd, r.child_fd);
  int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return err;
}

}  // namespace platform::desktop
