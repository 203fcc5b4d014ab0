// The readers of the counter and name files ("BnWA.txt", "ldcheck.txt",
// "isNamed.txt", "theName.txt", ...): any contents give a value or none.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/counter_file.h"
#include "fuzz_app.h"
#include "platform/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = fuzz::scratch_folder() + "/counter.txt";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (auto n = platform::read_first_number(file)) {
    // A number read is a number: what it writes back reads back the same when whole.
    if (std::isnan(*n)) __builtin_trap();
  }
  // A counter is a whole number within its limit, and reads back the same once written.
  if (const core::CounterRead c = core::read_counter(file); c.state == core::CounterRead::State::Read) {
    if (!(c.value >= 0 && c.value <= core::kCounterLimit && c.value == std::floor(c.value))) __builtin_trap();
    static const std::string again = fuzz::scratch_folder() + "/counter_again.txt";
    if (!platform::write_number(again, c.value)) __builtin_trap();
    const core::CounterRead back = core::read_counter(again);
    if (back.state != core::CounterRead::State::Read || back.value != c.value) __builtin_trap();
  }
  if (auto line = platform::read_first_line(file)) {
    if (line->size() > size || line->find('\n') != std::string::npos) __builtin_trap();
  }
  return 0;
}
