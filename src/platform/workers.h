#pragma once
// Copies of this program started with other arguments, each with its output
// in a file of its own, run side by side and waited for together; and the
// user's Ctrl+C, counted instead of ending the program.
//
// Workers run in a process group of their own, so the terminal's Ctrl+C
// reaches only the program that started them: it decides what becomes of them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Workers {
 public:
  // Counts Ctrl+C (SIGINT, SIGTERM; the console's Ctrl+C and Ctrl+Break) while it lives.
  Workers();
  // Stops every worker still running.
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // How a worker ended.
  struct Ended {
    int id = -1;
    int code = -1;          // its exit code; -1 when it did not exit by itself
    std::string how;        // "" when it exited, else what ended it ("signal 11")
    long long peak_kb = 0;  // its largest resident memory, when the system says (else 0)
  };

  // Starts this program with `args` after its name, standard output and error
  // into the file `log` and drawing threads capped at `threads`. Returns the
  // worker's id, or -1 with the reason in *why.
  int start(const std::vector<std::string>& args, const std::string& log, int threads, std::string* why);
  // Waits up to `ms` milliseconds for a worker to end (less when Ctrl+C comes).
  std::optional<Ended> wait(int ms);
  // Ends a worker at once; wait() then reports it.
  void stop(int id);
  // How many workers are running.
  int running() const;
  // How many times Ctrl+C was pressed while this lived.
  int interrupts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

// Whether standard error is a terminal (a console on Windows).
bool stderr_is_terminal();

// For a process that runs many pictures in turn: memory it frees stays with it
// for the next to reuse, instead of going back to the system and being asked
// for, and cleared, again. The process then keeps its largest footprint so far.
void keep_freed_memory();

}  // namespace platform
