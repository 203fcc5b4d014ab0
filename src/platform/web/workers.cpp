// A page, and the program under node, start no other processes: a batch runs
// no workers there and says why; Ctrl+C is the terminal's own.

#include "platform/workers.h"

namespace platform {

struct Workers::Impl {};

Workers::Workers() : m(std::make_unique<Impl>()) {}
Workers::~Workers() = default;

int Workers::start(const std::vector<std::string>&, const std::string&, int, std::string* why) {
  if (why) *why = "this system starts no other processes (a web page or node)";
  return -1;
}

std::optional<Workers::Ended> Workers::wait(int) { return std::nullopt; }
void Workers::stop(int) {}
int Workers::running() const { return 0; }
int Workers::interrupts() const { return 0; }

bool stderr_is_terminal() { return false; }

void keep_freed_memory() {}

}  // namespace platform
