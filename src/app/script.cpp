/*
 * Runs text scripts that drive the program through queued input and check what it shows, stores
 * and writes. Each line is split into words and matched to a row of one command table, whose check
 * function judges the words and whose run function acts on them. A run passes over the text twice,
 * first only checking and then running, so a bad word on the last line stops the script before its
 * first command acts. Commands that send input only queue events; among the commands, just
 * `frames`, `click` and `key` let frames pass. Results are 0 for success, 1 for a failed
 * expectation and 2 for a script that cannot be read or understood, and the first non-zero result
 * ends the run.
 */
#include "app/script.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "app/state_access.h"
#include "core/instances.h"
#include "core/notice.h"
#include "core/numbers.h"
#include "platform/headless/screen_recorder.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "platform/picture_files.h"
#include "render/image_io.h"

namespace app {

using platform::InputEvent;
using Kind = platform::InputEvent::Kind;
using platform::headless::ScriptedDialogs;

// Gives false only for a quote that never closes. An empty line or a bare comment gives true with
// no words, which callers take as nothing to do. A quote opens a quoted word only at the word's
// start and knows no escapes: `a"b` is one plain word, while `"a"b` gives two, a and b.
bool split_words(const std::string& line, std::vector<Word>& out) {
  out.clear();
  std::size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= n) break;
    // Tested only where a word starts, so a#b stays one word and a quoted "#1" keeps its hash.
    if (line[i] == '#') break;  // a comment runs to the end of the line
    Word w;
    if (line[i] == '"') {
      auto close = line.find('"', i + 1);
      if (close == std::string::npos) return false;
      // Both quotes are left out of the text, so `""` gives an empty word. The quoted flag keeps
      // it apart from a plain word, which matters to `set`, `answer` and `expect`.
      w.text = line.substr(i + 1, close - i - 1);
      w.quoted = true;
      i = close + 1;
    } else {
      std::size_t start = i;
      while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      w.text = line.substr(start, i - start);
    }
    out.push_back(std::move(w));
  }
  return true;
}

namespace {

// Long texts in messages: their start, and how long they are.
constexpr std::size_t kShownBytes = 60;

// Texts up to 80 bytes come back whole. From 81 on, at most 60 bytes are kept and a note is added,
// as in "... (81 bytes)"; the spare 20 make sure that the cut form is shorter than the text it
// replaces.
std::string shortened(const std::string& text) {
  if (text.size() <= kShownBytes + 20) return text;
  // Cut where a character starts, so the message stays valid UTF-8.
  std::size_t cut = kShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

// Quotes the word and, when it is cut, moves the closing quote in front of the size note: a word
// of 100 letters gives '60 letters...' (100 bytes).
std::string quoted_for_message(const std::string& word) {
  if (word.size() <= kShownBytes + 20) return "'" + word + "'";
  const std::string s = shortened(word);
  // Searched from the end, so the same characters inside the word itself are not taken for the
  // note.
  const std::size_t dots = s.rfind("... (");
  return "'" + s.substr(0, dots + 3) + "'" + s.substr(dots + 3);
}

namespace {

// The whole word must be used up: stod reads 2 characters of "12px", so it is refused. No digits
// or a value out of range makes the library throw, which also counts as no number. On false, out
// may already have been written, so callers must not read it.
bool parse_number(const std::string& s, double& out) {
  if (s.empty()) return false;
  try {
    std::size_t used = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      out = static_cast<double>(std::stoull(s.substr(2), &used, 16));
      // The count starts after the prefix: for 0xFF, used is 2 and the word is 4 long.
      return used == s.size() - 2;
    }
    out = std::stod(s, &used);
    return used == s.size();
  } catch (...) {
    return false;
  }
}

bool is_number(const std::string& s) {
  double d;
  return parse_number(s, d);
}

bool is_op(const std::string& s) {
  return s == "=" || s == "!=" || s == "<" || s == "<=" || s == ">" || s == ">=";
}

// Equality is settled first by core::same, so two values it calls the same satisfy =, <= and >=
// but neither < nor >, even if their bits differ a little. The last return stands for >= only
// because is_op has let through no other operator.
bool compare(double a, const std::string& op, double b) {
  bool eq = core::same(a, b);
  if (op == "=") return eq;
  if (op == "!=") return !eq;
  if (op == "<") return a < b && !eq;
  if (op == "<=") return a < b || eq;
  if (op == ">") return a > b && !eq;
  return a > b || eq;  // >=
}

// The number in word i; words reach an action only once checked.
double number_at(const std::vector<Word>& w, std::size_t i) {
  double d = 0;
  parse_number(w[i].text, d);
  return d;
}

// The line's words after the command, as a failed expectation names them.
std::string described(const std::vector<Word>& w) {
  std::string s;
  // Starts after the command word: `expect toast "a b"` is reported as toast a b.
  for (std::size_t i = 1; i < w.size(); ++i) s += (i > 1 ? " " : "") + shortened(w[i].text);
  return s;
}

// A text the program shows, as a failure reports it.
std::string seen_text(const std::string& text) { return "\"" + shortened(text) + "\""; }

// A pixel's colour as failures show it.
std::string colour_text(render::Rgba p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%06X", render::colour_from_rgba(p));
  return buf;
}

// The tolerance holds for each channel by itself, not for their sum: with 100 wanted and a
// tolerance of 2, 98 to 102 pass. Alpha is not compared.
bool near(render::Rgba p, render::Rgba want, int tol) {
  return std::abs(p.r - want.r) <= tol && std::abs(p.g - want.g) <= tol && std::abs(p.b - want.b) <= tol;
}

// Kept as doubles so a parsed number can be tested before it is cast; casting a double beyond an
// int's range is undefined in C++.
constexpr double kIntMin = std::numeric_limits<int>::min();
constexpr double kIntMax = std::numeric_limits<int>::max();

}  // namespace

// ---- Checking a line's words ---------------------------------------------------

// The checks a command's words must pass before anything runs: their number,
// that numbers fit where they go, and that names are known. Each keeps the
// first reason it finds.
class ScriptRunner::Checker {
 public:
  // Holds references only, so the application and the words must outlive it. check_text makes a
  // fresh one for each line, which also starts it with no reason.
  Checker(core::App& app, const std::vector<Word>& words) : app(app), w(words) {}

  core::App& app;
  const std::vector<Word>& w;
  std::string why;

  // The command word is not counted. There must be at least one word, or the subtraction would
  // wrap around; check_text skips empty lines before it makes a Checker.
  std::size_t nargs() const { return w.size() - 1; }
  // Has no range check: a caller compares nargs() first and relies on && or an early return to
  // stop before a word that is not there.
  const std::string& text(std::size_t i) const { return w[i].text; }
  // The result is false so that a check can end with `return refuse(...)`. A check that fails
  // without calling this leaves why empty, and check_text then uses a general message.
  bool refuse(const std::string& reason) {
    if (why.empty()) why = reason;
    return false;
  }
  // Unlike the checks that use within, this one tests the index itself and gives no reason.
  bool num(std::size_t i) const { return i < w.size() && is_number(w[i].text); }
  // Both ends belong to the range. The wanted text completes the message, as in '300' is not a
  // tolerance from 0 to 255.
  bool within(std::size_t i, double lo, double hi, bool whole, const char* wanted) {
    double d = 0;
    if (!parse_number(w[i].text, d)) return refuse(quoted_for_message(w[i].text) + " is not a number");
    // Written as a negated "inside" test because stod accepts "nan", and NaN fails every
    // comparison; asking d < lo || d > hi would let it through.
    if (!(d >= lo && d <= hi) || (whole && d != std::floor(d)))
      return refuse(quoted_for_message(w[i].text) + " is not " + wanted);
    return true;
  }
  // Fractions are allowed: 10.5 passes, and the command that uses it turns it into a whole number.
  bool position(std::size_t i) { return within(i, kIntMin, kIntMax, false, "a position that fits an int"); }
  bool count(std::size_t i) { return within(i, 0, kIntMax, true, "a whole count from 0 to 2147483647"); }
  // Decimal works as well as hex: 16711680 and 0xFF0000 are the same colour here.
  bool colour(std::size_t i) { return within(i, 0, 0xFFFFFF, true, "a colour from 0x000000 to 0xFFFFFF"); }
  bool tolerance(std::size_t i) { return within(i, 0, 255, true, "a tolerance from 0 to 255"); }
  bool fingers(std::size_t i) {
    return within(i, platform::kMinTapFingers, platform::kMaxTapFingers, true,
                  "a whole number of fingers from 2 to 10");
  }
  // Any code a window can deliver: a recording holds whatever keys were
  // pressed, and the program ignores those it does not use.
  bool key(std::size_t i) {
    // The upper end is open, so kScriptKeyCodes itself is refused and the message names the code
    // below it as the last.
    double d = 0;
    if (!parse_number(w[i].text, d) || !(d >= 0 && d < kScriptKeyCodes) || d != std::floor(d))
      return refuse("unknown key code " + quoted_for_message(w[i].text) +
                    " (key codes are whole numbers from 0 to " + std::to_string(kScriptKeyCodes - 1) + ")");
    return true;
  }
  // The optional whole flag is filled in by known_name; `set` uses it to ask for a whole number.
  bool name(std::size_t i, bool* whole = nullptr) {
    std::string reason;
    if (known_name(app, w[i].text, &reason, whole)) return true;
    // For a name over 200 bytes the reason from known_name is replaced by one that shows the name
    // cut short.
    return refuse(w[i].text.size() > 200 ? "no such name " + quoted_for_message(w[i].text) : reason);
  }
  // A component that does not exist yet passes if the engine can make one by that name, since at
  // check time no line has run and it may appear only later. Whether it is there is asked again
  // when the line runs. The length is tested first, so an overlong name is never looked up.
  bool component(const std::string& n) {
    if (n.size() <= 200 && (app.engine.exists(n) || app.engine.make_unplaced(n))) return true;
    return refuse("no component named " + quoted_for_message(n) + " exists in this program");
  }
  bool button(std::size_t i) const { return i < w.size() && (w[i].text == "left" || w[i].text == "right"); }
  // "X Y" or "@NAME DX DY" from word 1.
  bool place() {
    // The empty test guards the look at the first character, as `""` is a valid word. `@NAME 5`
    // has too few words for this form and falls to the plain one, where @NAME is refused as not a
    // number.
    if (nargs() == 3 && !w[1].text.empty() && w[1].text[0] == '@')
      return component(w[1].text.substr(1)) && position(2) && position(3);
    return nargs() == 2 && position(1) && position(2);
  }
};

// ---- The commands ---------------------------------------------------------------

struct ScriptRunner::Command {
  const char* name;  // the first word
  const char* form;  // the second word of an `expect` form; nullptr for the rest
  // Judges the words before any line runs; false refuses the line, with the reason in the Checker
  // if there is one.
  bool (*check)(Checker&);
  // Relies on check having passed: it reads words by index and casts numbers without testing them
  // again. A non-zero result ends the script.
  int (*run)(ScriptRunner&, const Line&);
};

const std::vector<ScriptRunner::Command>& ScriptRunner::commands() {
  using W = const std::vector<Word>&;
  // Resolves "X Y" or "@NAME DX DY" starting at word 1.
  static constexpr auto target = [](ScriptRunner& r, W w, int& x, int& y, std::string& why) {
    // The first character exists: place() has accepted the word either as @NAME or as a number.
    if (w[1].text[0] == '@') {
      // Looked up when the line runs, so the offset counts from where the component is at that
      // moment. One that is absent then is a failed line, not a malformed one.
      engine::Component* comp = r.m_app.engine.find(w[1].text.substr(1));
      if (!comp) {
        why = "no component '" + w[1].text.substr(1) + "'";
        return false;
      }
      // Checked words can still land outside an int once the component's place is added.
      double fx = std::floor(comp->x + number_at(w, 2)), fy = std::floor(comp->y + number_at(w, 3));
      if (!(fx >= kIntMin && fx <= kIntMax && fy >= kIntMin && fy <= kIntMax)) {
        why = "position beyond an int's range";
        return false;
      }
      x = static_cast<int>(fx);
      y = static_cast<int>(fy);
    } else {
      // Rounds down instead of toward zero: -0.5 becomes -1, the pixel left of 0, where a bare
      // cast would give 0.
      x = static_cast<int>(std::floor(number_at(w, 1)));
      y = static_cast<int>(std::floor(number_at(w, 2)));
    }
    return true;
  };
  // Moves the pointer; a click then presses for a frame and releases for one.
  static constexpr auto point = [](ScriptRunner& r, const Line& l) {
    const auto& w = l.words;
    engine::Input& in = r.m_app.engine.input();
    int x, y;
    std::string why;
    if (!target(r, w, x, y, why)) return r.fail(l, w[0].text, why);
    in.queue({Kind::PointerMove, 0, x, y, {}});
    // `mouse` lets no frame pass, so it takes a later line such as `frames 1` to run one with the
    // move queued.
    if (w[0].text == "mouse") return 0;
    in.queue({Kind::ButtonDown, 0, x, y, {}});
    // The frame between the two events keeps press and release apart, so the program gets them in
    // different frames. If a dialog fails in it, the release is never queued.
    if (int rc = r.frames_checked(l, 1)) return rc;
    in.queue({Kind::ButtonUp, 0, x, y, {}});
    return r.frames_checked(l, 1);
  };
  // Serves both `press` and `release` and lets no frame pass. These commands name no position, so
  // they use the pointer position that the input queue reports. The check allows only left and
  // right, so whatever is not left is the right button, 1.
  static constexpr auto button = [](ScriptRunner& r, const Line& l) {
    engine::Input& in = r.m_app.engine.input();
    in.queue({l.words[0].text == "press" ? Kind::ButtonDown : Kind::ButtonUp,
              l.words[1].text == "left" ? 0 : 1,
              in.queued_pointer_x(),
              in.queued_pointer_y(),
              {}});
    return 0;
  };
  // Serves `keydown` and `keyup`. The set of held keys exists for `type`, which sends no key
  // events of its own while it holds anything; `key` does not enter its key there.
  static constexpr auto key_edge = [](ScriptRunner& r, const Line& l) {
    const int code = static_cast<int>(number_at(l.words, 1));
    const bool down = l.words[0].text == "keydown";
    if (down)
      r.m_held_keys.insert(code);
    else
      r.m_held_keys.erase(code);
    r.m_app.engine.input().queue({down ? Kind::KeyDown : Kind::KeyUp, code, 0, 0, {}});
    return 0;
  };
  static constexpr auto exists = [](ScriptRunner& r, const Line& l) {
    const auto& w = l.words;
    bool there = r.m_app.engine.exists(w[2].text);
    // One test serves both forms by comparing what is with what the form wants. For `expect
    // missing NAME` while NAME exists, there is true and the wanted value false, so the line fails
    // with "exists" as what was seen.
    if (there != (w[1].text == "exists")) return r.fail(l, described(w), there ? "exists" : "missing");
    return 0;
  };
  static constexpr auto file = [](ScriptRunner& r, const Line& l) {
    const auto& w = l.words;
    std::error_code ec;
    // With an error code the call does not throw; an error gives false and so reads as no file. A
    // folder counts as there too.
    bool there = std::filesystem::exists(platform::path_of(r.path(w[2].text)), ec);
    if (there != (w[1].text == "file")) return r.fail(l, described(w), there ? "file exists" : "no file");
    return 0;
  };
  // Passes if the text equals any entry in the list, not just the newest; a failure shows only the
  // last one.
  static constexpr auto listed = [](ScriptRunner& r, const Line& l) {
    const auto& w = l.words;
    const auto& list = w[1].text == "opened" ? r.m_system.opened : r.m_system.toasts;
    for (const auto& s : list)
      if (s == w[2].text) return 0;
    return r.fail(l, described(w), list.empty() ? "none" : seen_text(list.back()) + " last");
  };
  static constexpr auto pixel_check = [](Checker& k, std::size_t at) {
    // For `expect pixel 10 20 0xFF0000`, nargs() is 4 and X is word 2, so n is 4 + 1 - 2 = 3; a
    // tolerance makes it 4. Both callers first make sure that nargs() is at least `at`, so this
    // cannot wrap below zero.
    const std::size_t n = k.nargs() + 1 - at;  // words from X on: X Y COLOUR [TOL]
    return (n == 3 || n == 4) && k.position(at) && k.position(at + 1) && k.colour(at + 2) &&
           (n == 3 || k.tolerance(at + 3));
  };

  // Built once, on the first call. command_of hands out pointers into it, so it must stay
  // unchanged afterwards. Rows hold plain function pointers, which is why none of the lambdas here
  // captures anything from outside itself.
  static const std::vector<Command> table = {
      {"frames", nullptr, [](Checker& k) { return k.nargs() == 1 && k.count(1); },
       [](ScriptRunner& r, const Line& l) {
         return r.frames_checked(l, static_cast<int>(number_at(l.words, 1)));
       }},
      {"mouse", nullptr, [](Checker& k) { return k.place(); }, point},
      {"click", nullptr, [](Checker& k) { return k.place(); }, point},
      {"press", nullptr, [](Checker& k) { return k.nargs() == 1 && k.button(1); }, button},
      {"release", nullptr, [](Checker& k) { return k.nargs() == 1 && k.button(1); }, button},
      {"keydown", nullptr, [](Checker& k) { return k.nargs() == 1 && k.key(1); }, key_edge},
      {"keyup", nullptr, [](Checker& k) { return k.nargs() == 1 && k.key(1); }, key_edge},
      {"key", nullptr,
       [](Checker& k) {
         // The count is read only when a second word is there; the test of nargs() in front of it
         // stops the reading otherwise.
         return (k.nargs() == 1 || k.nargs() == 2) && k.key(1) && (k.nargs() == 1 || k.count(2));
       },
       [](ScriptRunner& r, const Line& l) {
         const int code = static_cast<int>(number_at(l.words, 1));
         const int n = l.words.size() > 2 ? static_cast<int>(number_at(l.words, 2)) : 1;
         // `key CODE 3` runs four frames: three with the key down and one after the release.
         // Without a number it is one and one; with 0 both events are queued before the same
         // single frame.
         r.m_app.engine.input().queue({Kind::KeyDown, code, 0, 0, {}});
         if (int rc = r.frames_checked(l, n)) return rc;
         r.m_app.engine.input().queue({Kind::KeyUp, code, 0, 0, {}});
         return r.frames_checked(l, 1);
       }},
      {"type", nullptr, [](Checker& k) { return k.nargs() == 1; },
       [](ScriptRunner& r, const Line& l) {
         engine::Input& in = r.m_app.engine.input();
         const std::string& text = l.words[1].text;
         // While the script holds a key down, that key is the one typing: the text comes alone.
         if (r.m_held_keys.empty())
           for (char ch : text) {
             in.queue({Kind::KeyDown, keys::of_char(ch), 0, 0, {}});
             in.queue_later({Kind::KeyUp, keys::of_char(ch), 0, 0, {}});
           }
         // However many key events went before, the text travels as one event and comes after the
         // key-downs. No frame passes here.
         in.queue({Kind::Text, 0, 0, 0, text});
         return 0;
       }},
      {"tap", nullptr, [](Checker& k) { return k.nargs() == 1 && k.fingers(1); },
       [](ScriptRunner& r, const Line& l) {
         // A tap carries its number of fingers in the field where key events carry the key code.
         r.m_app.engine.input().queue({Kind::Tap, static_cast<int>(number_at(l.words, 1)), 0, 0, {}});
         return 0;
       }},
      {"takeback", nullptr, [](Checker& k) { return k.nargs() == 0; },
       [](ScriptRunner& r, const Line&) {
         r.m_app.engine.input().queue({Kind::CancelPress, 0, 0, 0, {}});
         return 0;
       }},
      {"lastwork", nullptr, [](Checker& k) { return k.nargs() == 0; },
       [](ScriptRunner& r, const Line&) {
         // As the window does: offered when the work room starts, written after every step.
         r.m_app.keep_work = core::KeepWork::Offer;
         return 0;
       }},
      {"drop", nullptr, [](Checker& k) { return k.nargs() == 1; },
       [](ScriptRunner& r, const Line& l) {
         r.m_app.engine.input().queue({Kind::Drop, 0, 0, 0, r.path(l.words[1].text)});
         return 0;
       }},
      {"answer", nullptr,
       [](Checker& k) {
         if (k.nargs() < 1) return false;
         // Accepted before the count of words is looked at: a gallery answer takes any number of
         // files, even none.
         if (k.text(1) == "gallery") return true;
         return (k.text(1) == "open" || k.text(1) == "save" || k.text(1) == "text") && k.nargs() == 2;
       },
       [](ScriptRunner& r, const Line& l) {
         // Answers wait in a queue, so this line belongs ahead of the one whose frames open the
         // dialog.
         const auto& w = l.words;
         const std::string& kind = w[1].text;
         ScriptedDialogs::Answer a;
         if (kind == "gallery") {
           for (std::size_t i = 2; i < w.size(); ++i) a.values.push_back(r.path(w[i].text));
           r.m_dialogs.queue(ScriptedDialogs::Kind::Gallery, a);
           return 0;
         }
         // Only a plain cancel cancels; `answer text "cancel"` gives the word itself as the
         // answer.
         a.cancel = !w[2].quoted && w[2].text == "cancel";
         // An answer to a text dialog is passed on as written, while the other kinds name files
         // and are resolved against the script's folder.
         if (!a.cancel) a.values.push_back(kind == "text" ? w[2].text : r.path(w[2].text));
         r.m_dialogs.queue(kind == "open"   ? ScriptedDialogs::Kind::Open
                           : kind == "save" ? ScriptedDialogs::Kind::Save
                                            : ScriptedDialogs::Kind::Text,
                           a);
         return 0;
       }},
      {"set", nullptr,
       [](Checker& k) {
         // Set by name() when the name stands for a number of frames; only then is a plain number
         // limited here. A word that is quoted or no number passes and is left to write_value when
         // the line runs.
         bool whole = false;
         if (!(k.nargs() == 2 && k.name(1, &whole))) return false;
         // A timer takes frames: a number beyond an int's range is no count.
         if (whole && !k.w[2].quoted && is_number(k.text(2)))
           return k.within(2, kIntMin, kIntMax, true, "a whole number of frames that fits an int");
         return true;
       },
       [](ScriptRunner& r, const Line& l) {
         const auto& w = l.words;
         Value v;
         double d;
         // Quoting decides the type: `set NAME 5` hands over the number 5, `set NAME "5"` the text
         // 5.
         if (!w[2].quoted && parse_number(w[2].text, d))
           v = d;
         else
           v = w[2].text;
         std::string why;
         // A refused value ends the script with 2, as a bad word does, but here the lines before
         // it have already run.
         if (!write_value(r.m_app, w[1].text, v, &why)) return r.malformed(l, why);
         return 0;
       }},
      {"print", nullptr, [](Checker& k) { return k.nargs() == 1 && k.name(1); },
       [](ScriptRunner& r, const Line& l) {
         std::string why;
         // The check only proved that the name is known; it may still have no value to read at
         // this moment.
         auto v = read_value(r.m_app, l.words[1].text, &why);
         if (!v) return r.malformed(l, why);
         r.m_out << l.words[1].text << " = " << format_value(*v) << "\n";
         return 0;
       }},
      {"dump", nullptr, [](Checker& k) { return k.nargs() == 1; },
       [](ScriptRunner& r, const Line& l) {
         std::ofstream out(platform::path_of(r.path(l.words[1].text)));
         out << dump_json(r.m_app);
         // A stream that failed to open stays failed through the write, so this one test covers
         // opening as well.
         return out ? 0 : r.fail(l, "dump written", "cannot write " + quoted_for_message(l.words[1].text));
       }},
      {"shot", nullptr, [](Checker& k) { return k.nargs() == 1; },
       [](ScriptRunner& r, const Line& l) {
         // Takes the screen as it stands and runs no frame first, so events still waiting in the
         // queue have no part in the picture.
         const render::Bitmap& s = r.m_app.engine.renderer().screen();
         std::string err;
         if (!platform::write_png_file(r.path(l.words[1].text), s, s.rect(), &err))
           return r.fail(l, "shot written", err);
         return 0;
       }},
      {"expect", "exists", [](Checker& k) { return k.nargs() == 2 && k.component(k.text(2)); }, exists},
      {"expect", "missing", [](Checker& k) { return k.nargs() == 2 && k.component(k.text(2)); }, exists},
      {"expect", "file", [](Checker& k) { return k.nargs() == 2; }, file},
      {"expect", "nofile", [](Checker& k) { return k.nargs() == 2; }, file},
      {"expect", "opened", [](Checker& k) { return k.nargs() == 2; }, listed},
      {"expect", "toast", [](Checker& k) { return k.nargs() == 2; }, listed},
      {"expect", "notice", [](Checker& k) { return k.nargs() == 2; },
       [](ScriptRunner& r, const Line& l) {
         auto* n = r.m_app.engine.find_as<core::Notice>(instance::kNotice);
         // A notice that is hidden or has no text counts as not shown, so expecting an empty text
         // cannot succeed.
         const bool shown = n && n->visible && !n->text.empty();
         if (shown && n->text == l.words[2].text) return 0;
         return r.fail(l, described(l.words), shown ? seen_text(n->text) + " shown" : "none shown");
       }},
      {"expect", "ended", [](Checker& k) { return k.nargs() == 1; },
       [](ScriptRunner& r, const Line& l) {
         return r.m_app.engine.ended() ? 0 : r.fail(l, described(l.words), "still running");
       }},
      {"expect", "png", [](Checker& k) { return k.nargs() == 4 && k.num(3) && k.num(4); },
       [](ScriptRunner& r, const Line& l) {
         const auto& w = l.words;
         std::string err;
         auto img = platform::load_image_file(r.path(w[2].text), &err);
         if (!img) return r.fail(l, described(w), "not a readable picture: " + err);
         // Integers are compared with the doubles as written, so a size such as 10.5 matches no
         // picture.
         if (img->width() != number_at(w, 3) || img->height() != number_at(w, 4))
           return r.fail(l, described(w),
                         std::to_string(img->width()) + " x " + std::to_string(img->height()));
         return 0;
       }},
      {"expect", "pngpixel", [](Checker& k) { return k.nargs() >= 3 && pixel_check(k, 3); },
       [](ScriptRunner& r, const Line& l) {
         const auto& w = l.words;
         std::string err;
         auto img = platform::load_image_file(r.path(w[2].text), &err);
         if (!img) return r.fail(l, described(w), "not a readable picture: " + err);
         // The cast drops the fraction toward zero: 10.9 reads pixel 10.
         const int x = static_cast<int>(number_at(w, 3)), y = static_cast<int>(number_at(w, 4));
         // Tested before the picture is read; the check only proved that the position fits an int,
         // not that it lies inside this picture.
         if (x < 0 || y < 0 || x >= img->width() || y >= img->height())
           return r.fail(l, described(w), "outside the picture");
         const render::Rgba want = render::rgba_from_colour(static_cast<render::Colour>(number_at(w, 5)));
         // Words are FILE 2, X 3, Y 4, COLOUR 5 and TOL 6, so more than 6 words means a tolerance
         // was given; without one the colour must match exactly.
         const int tol = w.size() > 6 ? static_cast<int>(number_at(w, 6)) : 0;
         return near(img->get(x, y), want, tol) ? 0 : r.fail(l, described(w), colour_text(img->get(x, y)));
       }},
      {"expect", "pixel", [](Checker& k) { return k.nargs() >= 2 && pixel_check(k, 2); },
       [](ScriptRunner& r, const Line& l) {
         const auto& w = l.words;
         const render::Bitmap& s = r.m_app.engine.renderer().screen();
         // Same steps as for a picture file, but with no file word each index is one lower.
         const int x = static_cast<int>(number_at(w, 2)), y = static_cast<int>(number_at(w, 3));
         if (x < 0 || y < 0 || x >= s.width() || y >= s.height())
           return r.fail(l, described(w), "outside the frame");
         const render::Rgba want = render::rgba_from_colour(static_cast<render::Colour>(number_at(w, 4)));
         const int tol = w.size() > 5 ? static_cast<int>(number_at(w, 5)) : 0;
         return near(s.get(x, y), want, tol) ? 0 : r.fail(l, described(w), colour_text(s.get(x, y)));
       }},
      {"expect", "screen",
       [](Checker& k) {
         // Three forms: `empty`, `count N`, and `line X1 Y1 X2 Y2 WIDTH COLOUR`, where words 3 to
         // 8 hold the line's values.
         const std::size_t n = k.nargs();
         return (n == 2 && k.text(2) == "empty") || (n == 3 && k.text(2) == "count" && k.count(3)) ||
                (n == 8 && k.text(2) == "line" && k.num(3) && k.num(4) && k.num(5) && k.num(6) && k.num(7) &&
                 k.colour(8));
       },
       [](ScriptRunner& r, const Line& l) {
         // The stand-in screen of headless runs: what would be drawn on the computer's screen now.
         const auto& w = l.words;
         const auto& shown = platform::headless::screen_record().shown;
         // Called only when the line fails. The number covers all drawings, but details follow
         // only for lines.
         auto seen = [&shown] {
           std::string s = std::to_string(shown.size()) + " drawing(s)";
           for (const auto& d : shown) {
             if (d.kind != platform::headless::ScreenDrawing::Kind::Line) continue;
             char buf[160];
             std::snprintf(buf, sizeof buf, "; line %g %g %g %g width %g 0x%06X", d.v[0], d.v[1], d.v[2],
                           d.v[3], d.width, static_cast<unsigned>(d.colour));
             s += buf;
           }
           return s;
         };
         const std::string& form = w[2].text;
         if (form == "empty") return shown.empty() ? 0 : r.fail(l, described(w), seen());
         if (form == "count")
           return core::same(static_cast<double>(shown.size()), number_at(w, 3))
                      ? 0
                      : r.fail(l, described(w), seen());
         for (const auto& d : shown) {
           // Drawings of another kind, width or colour are passed over, so other drawings on the
           // screen do not make the expectation fail.
           if (d.kind != platform::headless::ScreenDrawing::Kind::Line ||
               !core::same(d.width, number_at(w, 7)) || !core::same(d.colour, number_at(w, 8)))
             continue;
           // a and b are where each end's x starts in d.v, with its y right behind.
           auto ends = [&](int a, int b) {
             return core::same(d.v[a], number_at(w, 3)) && core::same(d.v[a + 1], number_at(w, 4)) &&
                    core::same(d.v[b], number_at(w, 5)) && core::same(d.v[b + 1], number_at(w, 6));
           };
           if (ends(0, 2) || ends(2, 0)) return 0;
         }
         return r.fail(l, described(w), seen());
       }},
      // expect NAME OP VALUE: any other second word is a name.
      {"expect", nullptr, [](Checker& k) { return k.nargs() == 3 && is_op(k.text(2)) && k.name(1); },
       [](ScriptRunner& r, const Line& l) {
         const auto& w = l.words;
         std::string why;
         auto v = read_value(r.m_app, w[1].text, &why);
         if (!v) return r.fail(l, described(w), why);
         const std::string& op = w[2].text;
         // The type of the value read, not the way the expected word is written, decides how the
         // two are compared.
         if (auto* s = std::get_if<std::string>(&*v)) {
           bool eq = *s == w[3].text;
           if ((op == "=" && eq) || (op == "!=" && !eq)) return 0;
           // The check cannot catch an order operator on a text, because the value's type is known
           // only once it is read. So a malformed result can still come up while the script runs.
           if (op != "=" && op != "!=") return r.malformed(l, "texts compare only with = and !=");
           return r.fail(l, described(w), shortened(format_value(*v)));
         }
         double want;
         // A quoted or unreadable number never matches a numeric value, whatever the operator:
         // `expect NAME != "5"` fails as well.
         if (w[3].quoted || !parse_number(w[3].text, want))
           return r.fail(l, described(w), format_value(*v) + " (a number)");
         if (!compare(std::get<double>(*v), op, want)) return r.fail(l, described(w), format_value(*v));
         return 0;
       }},
  };
  return table;
}

// A row whose form equals the second word wins at once; otherwise the row without a form is used.
// `expect pixel ...` finds its own row, while `expect NAME = 3` falls back to the general one, so
// a name spelled like a form is taken as the form. The result is null, with why set, only if no
// row fits.
const ScriptRunner::Command* ScriptRunner::command_of(const Line& l, std::string& why) {
  const auto& w = l.words;
  const Command* any_form = nullptr;  // the command itself, when no form matches the second word
  for (const Command& c : commands()) {
    if (w[0].text != c.name) continue;
    if (!c.form)
      any_form = &c;
    else if (w.size() > 1 && w[1].text == c.form)
      return &c;
  }
  if (!any_form) why = "unknown command " + quoted_for_message(w[0].text);
  return any_form;
}

// ---- Running ----------------------------------------------------------------------

ScriptRunner::ScriptRunner(core::App& app, ScriptedDialogs& dialogs, platform::headless::SimSystem& system,
                           std::ostream& out)
    : m_app(app), m_dialogs(dialogs), m_system(system), m_out(out) {}

// Refuses by kind and size before opening the file, then hands the text to run_text with the
// script's folder as the base for relative paths. Each failure to read gives 2, before any line is
// checked.
int ScriptRunner::run_file(const std::string& file) {
  // Only a regular file: a folder reads as empty, a device or a pipe may never end.
  const std::filesystem::path p = platform::path_of(file);
  const std::string shown = quoted_for_message(file);
  std::error_code ec;
  // Follows links, so a link to a regular file is accepted.
  const std::filesystem::file_status info = std::filesystem::status(p, ec);
  if (ec) {
    m_out << "script: cannot read " << shown << ": " << ec.message() << "\n";
    return 2;
  }
  if (!std::filesystem::is_regular_file(info)) {
    m_out << "script: cannot read " << shown << ": "
          << (std::filesystem::is_directory(info) ? "a folder" : "not a regular file") << "\n";
    return 2;
  }
  const std::uintmax_t size = std::filesystem::file_size(p, ec);
  // If measuring failed, size holds no real length; the error is left to the test after opening,
  // so no false size is reported.
  if (!ec && size > kMaxScriptBytes) {
    m_out << "script: " << shown << " is " << size << " bytes; a script holds at most " << kMaxScriptBytes
          << " bytes (" << (kMaxScriptBytes >> 20) << " MB)\n";
    return 2;
  }
  // Binary, so the bytes read can be compared with the measured size; split_words drops the \r of
  // Windows line ends.
  std::ifstream in(p, std::ios::binary);
  if (!in || ec) {
    m_out << "script: cannot read " << shown << "\n";
    return 2;
  }
  // One byte more than measured: a file that grew past the limit since is refused too.
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // The read asks for more than the file should hold and normally ends early, so gcount() is what
  // tells how much arrived. With 100 bytes measured the buffer has 101; 100 read is the normal
  // case, 101 means the file grew.
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > size) {
    m_out << "script: " << shown << " changed while it was read\n";
    return 2;
  }
  return run_text(text, p.has_parent_path() ? platform::text_of(p.parent_path()) : ".");
}

namespace {

// Calls fn(number, line) for each line of the text, split as it comes, so no
// parsed copy of a script is kept; stops at the first non-zero result.
template <typename Fn>
int each_line(const std::string& text, Fn&& fn) {
  std::string raw;
  // Raised before each call, so the first line is 1. Blank and comment lines count too, which
  // keeps the numbers in messages equal to those in an editor.
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline still counts, while a newline at the very end adds no empty
    // line: "a\nb" gives two lines, "a\n" one.
    if (end == std::string::npos) end = text.size();
    raw.assign(text, at, end - at);
    at = end + 1;
    if (int rc = fn(++number, raw)) return rc;
  }
  return 0;
}

}  // namespace

// Calls only the check functions of the table, never a run function, and stops at the first line
// that is refused. Gives 0 or 2.
int ScriptRunner::check_text(const std::string& text) {
  // Text can arrive without passing through run_file, so the limit is applied here as well.
  if (text.size() > kMaxScriptBytes) {
    m_out << "script: " << text.size() << " bytes; a script holds at most " << kMaxScriptBytes << " bytes ("
          << (kMaxScriptBytes >> 20) << " MB)\n";
    return 2;
  }
  // One Line serves all lines; split_words empties its words each time.
  Line l;
  return each_line(text, [&](int number, const std::string& raw) {
    l.number = number;
    if (!split_words(raw, l.words)) return malformed(l, "unclosed double quote");
    if (l.words.empty()) return 0;
    std::string why;
    const Command* c = command_of(l, why);
    if (!c) return malformed(l, why);
    Checker k(m_app, l.words);
    if (c->check(k)) return 0;
    return malformed(l, k.why.empty() ? "wrong words for '" + l.words[0].text + "'" : k.why);
  });
}

int ScriptRunner::run_text(const std::string& text, const std::string& base_dir) {
  // Every line is checked before the first one runs.
  if (int rc = check_text(text)) return rc;
  // Set before any command runs, because path() resolves the script's relative file names against
  // it.
  m_base = base_dir;
  // Each run starts with a blank stand-in screen.
  platform::headless::reset_screen_record();
  Line l;
  return each_line(text, [&](int number, const std::string& raw) {
    l.number = number;
    // The result can be ignored, and below command_of cannot give null, only because check_text
    // has just accepted this same text. Both passes must go on splitting and matching lines in the
    // same way.
    split_words(raw, l.words);
    if (l.words.empty()) return 0;
    std::string why;
    return command_of(l, why)->run(*this, l);
  });
}

// For a line that cannot be understood or carried out as written. each_line passes the 2 up, so no
// later line runs.
int ScriptRunner::malformed(const Line& l, const std::string& why) {
  m_out << "script line " << l.number << ": malformed: " << why << "\n";
  return 2;
}

// For a well-formed line whose outcome was not the wanted one; the 1 tells this apart from a
// faulty script and also ends the run.
int ScriptRunner::fail(const Line& l, const std::string& what, const std::string& seen) {
  m_out << "script line " << l.number << ": failed: " << what << " (seen: " << seen << ")\n";
  return 1;
}

// An absolute path comes back as given. With the base "tests", a.png becomes a.png inside tests.
std::string ScriptRunner::path(const std::string& p) const {
  std::filesystem::path q = platform::path_of(p);
  if (q.is_absolute()) return p;
  return platform::text_of(platform::path_of(m_base) / q);
}

// Stops early, and without an error, once the engine has ended, so `frames 100` can run fewer.
// With n at 0 it runs none.
void ScriptRunner::run_frames(int n) {
  for (int i = 0; i < n && !m_app.engine.ended(); ++i) {
    m_app.engine.run_frame();
    if (m_after_frame) m_after_frame();
    // Tested after each frame, so a dialog error stops the remaining frames at once;
    // frames_checked turns the flag into a failed line.
    if (m_dialogs.error) {
      m_dialog_failed = true;
      return;
    }
  }
}

// Commands run their frames through this, so a dialog failure is reported under the line that
// caused it. The error can be read because run_frames sets the flag only when there is one.
int ScriptRunner::frames_checked(const Line& l, int n) {
  run_frames(n);
  if (m_dialog_failed) return fail(l, "dialog answered", *m_dialogs.error);
  return 0;
}

}  // namespace app
