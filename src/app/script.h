#pragma once
// Scripted runs: the program's own automation interface. A script is a list
// of commands, one a line, that run frames, feed input, answer dialogs and
// check the program's state and pictures.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "platform/headless/headless.h"

namespace app {

// ---- Words ------------------------------------------------------------------

// One parsed word: quoted words may hold blanks and compare as text.
struct Word {
  std::string text;
  bool quoted = false;
};

// Splits a line into words; returns false on an unclosed quote.
bool split_words(const std::string& line, std::vector<Word>& out);

// A word as messages show it: in single quotes, and cut after its first
// characters when long, so a huge word never floods the output.
std::string quoted_for_message(const std::string& word);

// ---- Limits -----------------------------------------------------------------

// The largest script read (the whole text is held while it runs): about three
// hours of recorded work with the pointer moving all the time.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;
// Key codes a script may press run from 0 below this: every code a window can
// deliver (the engine keeps a state for each).
inline constexpr int kScriptKeyCodes = engine::Input::kKeyCount;

// ---- The runner -------------------------------------------------------------

class ScriptRunner {
 public:
  ScriptRunner(core::App& app, platform::headless::ScriptedDialogs& dialogs,
               platform::headless::SimSystem& system, std::ostream& out);
  // Runs a script file; returns 0 (all held), 1 (an expectation failed) or 2 (malformed).
  int run_file(const std::string& path);
  // Checks every line's words without running anything: 0, or 2 (malformed, said on the output).
  int check_text(const std::string& text);
  // Runs script text whose paths are relative to `base_dir`.
  int run_text(const std::string& text, const std::string& base_dir);
  // Called after every frame (the window backend shows it there).
  void set_after_frame(std::function<void()> fn) { m_after_frame = std::move(fn); }

 private:
  struct Line {
    int number;
    std::vector<Word> words;
  };
  struct Command;
  class Checker;
  // Every command: its words' check and its action, side by side.
  static const std::vector<Command>& commands();
  // The command a line names; nullptr (and *why) when there is none.
  static const Command* command_of(const Line& l, std::string& why);

  void run_frames(int n);
  // Runs n frames, then reports a dialog that went unanswered.
  int frames_checked(const Line& l, int n);
  std::string path(const std::string& p) const;
  int fail(const Line& l, const std::string& what, const std::string& seen);
  int malformed(const Line& l, const std::string& why);

  core::App& m_app;
  platform::headless::ScriptedDialogs& m_dialogs;
  platform::headless::SimSystem& m_system;
  std::ostream& m_out;
  std::string m_base;
  std::function<void()> m_after_frame;
  bool m_dialog_failed = false;
  std::set<int> m_held_keys;  // keys the script put down with keydown and has not released
};

}  // namespace app
