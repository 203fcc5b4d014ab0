#pragma once
// Scripted runs: the program's own automation interface. A script is a list
// of commands, one a line, that run frames, feed input, answer dialogs and
// check the program's state and pictures.

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "platform/headless/headless.h"

namespace app {

// One parsed word: quoted words may hold blanks and compare as text.
struct Word {
  std::string text;
  bool quoted = false;
};

// Splits a line into words; returns false on an unclosed quote.
bool split_words(const std::string& line, std::vector<Word>& out);

class ScriptRunner {
 public:
  ScriptRunner(core::App& app, platform::headless::ScriptedDialogs& dialogs,
               platform::headless::SimSystem& system, std::ostream& out);
  // Runs a script file; returns 0 (all held), 1 (an expectation failed) or 2 (malformed).
  int run_file(const std::string& path);
  // Runs script text whose paths are relative to `base_dir`.
  int run_text(const std::string& text, const std::string& base_dir);
  // Called after every frame (the window backend shows it there).
  void set_after_frame(std::function<void()> fn) { m_after_frame = std::move(fn); }

 private:
  struct Line {
    int number;
    std::vector<Word> words;
  };
  bool validate(const Line& l, std::string& why) const;
  int execute(const Line& l);
  void run_frames(int n);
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
