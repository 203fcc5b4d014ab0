/*
 * Starts copies of the running program through posix_spawn, keeps their process ids in a map, and
 * reaps them one at a time as they end. The signal handlers only count and write a byte to a pipe;
 * wait() sleeps on that pipe, so a worker's end or Ctrl+C breaks the sleep. An id leaves the map
 * as soon as its process is reaped, so stop() does not signal a number the system has since given
 * to another process. Handlers, pipe and count belong to the whole process, and constructing a
 * Workers sets the count to zero.
 */
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/workers.h"

extern char** environ;

namespace platform {

namespace {

// Written to by the signal handlers, so a wait wakes when a worker ends or Ctrl+C comes.
int g_wake[2] = {-1, -1};
volatile sig_atomic_t g_interrupts = 0;

void on_child(int) {
  // A handler can run between a failed system call and the check of its errno, so the value is put
  // back before returning.
  const int saved = errno;
  if (g_wake[1] >= 0) (void)!::write(g_wake[1], "c", 1);
  errno = saved;
}

void on_interrupt(int) {
  const int saved = errno;
  g_interrupts = g_interrupts + 1;
  if (g_wake[1] >= 0) (void)!::write(g_wake[1], "i", 1);
  errno = saved;
}

}  // namespace

struct Workers::Impl {
  std::map<int, pid_t> running;  // id -> process
  int next_id = 0;
  struct sigaction old_int {
  }, old_term{}, old_chld{};
};

Workers::Workers() : m(std::make_unique<Impl>()) {
  // Made once and kept for later Workers. Non-blocking on both ends: a full pipe cannot hang a
  // handler, and draining stops when it is empty. Close-on-exec keeps it out of the workers.
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  g_interrupts = 0;
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &m->old_int);
  sigaction(SIGTERM, &sa, &m->old_term);
  sa.sa_handler = on_child;
  // SA_NOCLDSTOP leaves out workers that are merely paused, which wait() has nothing to report
  // about.
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &sa, &m->old_chld);
}

Workers::~Workers() {
  for (auto& [id, pid] : m->running) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  sigaction(SIGINT, &m->old_int, nullptr);
  sigaction(SIGTERM, &m->old_term, nullptr);
  sigaction(SIGCHLD, &m->old_chld, nullptr);
}

int Workers::start(const std::vector<std::string>& args, const std::string& log, int threads,
                   std::string* why) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    *why = "cannot find this program: " + ec.message();
    return -1;
  }
  const std::string program = self.string();
  // The pointers borrow from program, args and setting, which all live until posix_spawn has
  // returned.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Our environment, with the workers' share of the processors for drawing.
  const std::string setting = "PICTAVINE_THREADS=" + std::to_string(threads);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "PICTAVINE_THREADS=", 18) != 0) env.push_back(*e);
  env.push_back(const_cast<char*>(setting.c_str()));
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Sharing one open file also shares its write position, so output and errors follow each other
  // instead of overwriting.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own keeps the terminal's Ctrl+C away; the default
  // dispositions undo whatever the caller ignores.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    *why = std::string("cannot start a run: ") + std::strerror(err);
    return -1;
  }
  const int id = m->next_id++;
  m->running[id] = pid;
  return id;
}

std::optional<Workers::Ended> Workers::wait(int ms) {
  const int seen = g_interrupts;
  for (;;) {
    for (auto it = m->running.begin(); it != m->running.end(); ++it) {
      int status = 0;
      struct rusage use {};
      const pid_t r = ::wait4(it->second, &status, WNOHANG, &use);
      if (r == 0 || (r < 0 && errno == EINTR)) continue;
      Ended e;
      e.id = it->first;
      e.peak_kb = use.ru_maxrss;
      // A worker ended by stop() keeps code -1 and reads "ended by signal 9 (Killed)"; one that
      // wait4 can no longer find is "lost".
      if (r > 0 && WIFEXITED(status))
        e.code = WEXITSTATUS(status);
      else if (r > 0 && WIFSIGNALED(status))
        e.how =
            "ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
      else
        e.how = "lost";
      m->running.erase(it);
      return e;
    }
    // Tested after the look at the workers, so an ms of 0 still reports one that has ended, and an
    // ended worker goes ahead of Ctrl+C.
    if (ms <= 0 || g_interrupts != seen || g_wake[0] < 0) return std::nullopt;
    // Sleeps until a signal writes to the pipe, or the time is up.
    pollfd p{g_wake[0], POLLIN, 0};
    const int woke = ::poll(&p, 1, ms);
    // Emptied before the next look at the workers: one that ends later writes a new byte, so its
    // end cannot be slept through.
    char drain[64];
    while (::read(g_wake[0], drain, sizeof drain) > 0) {
    }
    if (woke == 0) ms = 0;  // one last look, then the time is up
  }
}

void Workers::stop(int id) {
  auto it = m->running.find(id);
  if (it != m->running.end()) ::kill(it->second, SIGKILL);
}

int Workers::running() const { return static_cast<int>(m->running.size()); }

int Workers::interrupts() const { return g_interrupts; }

bool stderr_is_terminal() { return ::isatty(2) == 1; }

void keep_freed_memory() {
#if defined(__GLIBC__)
  // Large blocks from the heap rather than mappings of their own, which every
  // free unmaps; and the heap's top never given back.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
}

}  // namespace platform
