// The script reader: any bytes are split into words and every line checked,
// as before a run; nothing runs, so no input can make the fuzzer wait.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/script.h"
#include "fuzz_app.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Program program;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<app::Word> words;
  app::split_words(text, words);
  std::ostringstream out;
  app::ScriptRunner runner(program.app, program.dialogs, program.system, out);
  const int rc = runner.check_text(text);
  // Only two answers exist, and a refusal always says why on one short line.
  if (rc != 0 && rc != 2) __builtin_trap();
  if (rc == 2 && (out.str().empty() || out.str().size() > 1000)) __builtin_trap();
  return 0;
}
