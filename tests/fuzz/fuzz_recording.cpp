// The recording format: whatever the window delivers, in any order, is
// written as a script that reads back (every line passes the script's checks),
// and a recording's header is comments only, whatever its paths hold.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/recorder.h"
#include "app/script.h"
#include "fuzz_app.h"

namespace {

// Reads the fuzzer's bytes as a run: one byte says what happens, the rest its words.
struct Reader {
  const std::uint8_t* data;
  std::size_t size, at = 0;
  bool more() const { return at < size; }
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  int number() { return static_cast<std::int16_t>(byte() | byte() << 8); }
  std::string text() {
    std::size_t n = byte();
    std::string s;
    while (n-- > 0 && more()) s += static_cast<char>(byte());
    return s;
  }
};

using Kind = platform::InputEvent::Kind;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Program program;
  Reader in{data, size};
  std::ostringstream text;
  app::Recorder recorder(text);
  std::vector<std::string> args = {"pictavine", "--headless", "--script"};
  while (in.more()) {
    switch (in.byte() % 10) {
      case 0:
        recorder.note_event({Kind::KeyDown, in.byte(), 0, 0, {}});
        break;
      case 1:
        recorder.note_event({Kind::KeyUp, in.byte(), 0, 0, {}});
        break;
      case 2: {
        const int x = in.number();
        recorder.note_event({Kind::PointerMove, 0, x, in.number(), {}});
        break;
      }
      case 3: {
        const int button = in.byte() & 1, x = in.number();
        recorder.note_event({in.byte() & 1 ? Kind::ButtonDown : Kind::ButtonUp, button, x, in.number(), {}});
        break;
      }
      case 4:
        recorder.note_event({Kind::Text, 0, 0, 0, in.text()});
        break;
      case 5:
        recorder.note_event({Kind::Drop, 0, 0, 0, in.text()});
        break;
      case 6:
        recorder.note_answer(in.byte() & 1 ? "open" : "save", in.text());
        break;
      case 7:
        recorder.note_event({Kind::Quit, 0, 0, 0, {}});
        break;
      case 8:
        args.push_back(in.text());
        break;
      default:
        recorder.end_frame();
        break;
    }
  }
  recorder.finish();
  const std::string header = app::recording_header(args);
  std::istringstream lines(header);
  for (std::string line; std::getline(lines, line);)
    if (line.empty() || line[0] != '#') __builtin_trap();  // a path ended the comment

  std::ostringstream out;
  app::ScriptRunner runner(program.app, program.dialogs, program.system, out);
  if (runner.check_text(header + text.str()) != 0) __builtin_trap();  // a recording that cannot replay
  return 0;
}
