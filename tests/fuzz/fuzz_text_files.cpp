// The readers of the counter and name files ("BnWA.txt", "ldcheck.txt",
// "isNamed.txt", "theName.txt", ...): any contents give a value or none.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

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
  if (auto line = platform::read_first_line(file)) {
    if (line->size() > size || line->find('\n') != std::string::npos) __builtin_trap();
  }
  return 0;
}
