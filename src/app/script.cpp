#include "app/script.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "app/state_access.h"
#include "core/notice.h"
#include "core/numbers.h"
#include "platform/headless/screen_recorder.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "render/image_io.h"

namespace app {

using platform::InputEvent;
using Kind = platform::InputEvent::Kind;
using platform::headless::ScriptedDialogs;

bool split_words(const std::string& line, std::vector<Word>& out) {
  out.clear();
  std::size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= n) break;
    if (line[i] == '#') break;  // a comment runs to the end of the line
    Word w;
    if (line[i] == '"') {
      auto close = line.find('"', i + 1);
      if (close == std::string::npos) return false;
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

bool parse_number(const std::string& s, double& out) {
  if (s.empty()) return false;
  try {
    std::size_t used = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      out = static_cast<double>(std::stoull(s.substr(2), &used, 16));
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

bool compare(double a, const std::string& op, double b) {
  bool eq = core::same(a, b);
  if (op == "=") return eq;
  if (op == "!=") return !eq;
  if (op == "<") return a < b && !eq;
  if (op == "<=") return a < b || eq;
  if (op == ">") return a > b && !eq;
  return a > b || eq;  // >=
}

// The key codes scripts may press: the ones the program knows.
bool known_key_code(double code) {
  return code >= 0 && code <= 255 && code == std::floor(code) && keys::known(static_cast<int>(code));
}

constexpr double kIntMin = std::numeric_limits<int>::min();
constexpr double kIntMax = std::numeric_limits<int>::max();

}  // namespace

ScriptRunner::ScriptRunner(core::App& app, ScriptedDialogs& dialogs, platform::headless::SimSystem& system,
                           std::ostream& out)
    : m_app(app), m_dialogs(dialogs), m_system(system), m_out(out) {}

int ScriptRunner::run_file(const std::string& file) {
  // Only a regular file: a folder reads as empty, a device or a pipe may never end.
  const std::filesystem::path p = platform::path_of(file);
  std::error_code ec;
  const std::filesystem::file_status info = std::filesystem::status(p, ec);
  if (ec) {
    m_out << "script: cannot read " << file << ": " << ec.message() << "\n";
    return 2;
  }
  if (!std::filesystem::is_regular_file(info)) {
    m_out << "script: cannot read " << file << ": "
          << (std::filesystem::is_directory(info) ? "a folder" : "not a regular file") << "\n";
    return 2;
  }
  std::ifstream in(p);
  if (!in) {
    m_out << "script: cannot read " << file << "\n";
    return 2;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return run_text(ss.str(), p.has_parent_path() ? platform::text_of(p.parent_path()) : ".");
}

int ScriptRunner::run_text(const std::string& text, const std::string& base_dir) {
  m_base = base_dir;
  // Each run starts with a blank stand-in screen.
  platform::headless::reset_screen_record();
  std::vector<Line> lines;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    Line l{number, {}};
    if (!split_words(raw, l.words)) return malformed(l, "unclosed double quote");
    if (l.words.empty()) continue;
    std::string why;
    if (!validate(l, why)) return malformed(l, why);
    lines.push_back(std::move(l));
  }
  for (const Line& l : lines) {
    int rc = execute(l);
    if (rc != 0) return rc;
  }
  return 0;
}

int ScriptRunner::malformed(const Line& l, const std::string& why) {
  m_out << "script line " << l.number << ": malformed: " << why << "\n";
  return 2;
}

int ScriptRunner::fail(const Line& l, const std::string& what, const std::string& seen) {
  m_out << "script line " << l.number << ": failed: " << what << " (seen: " << seen << ")\n";
  return 1;
}

std::string ScriptRunner::path(const std::string& p) const {
  std::filesystem::path q = platform::path_of(p);
  if (q.is_absolute()) return p;
  return platform::text_of(platform::path_of(m_base) / q);
}

// Checks the words of a command before anything runs: their number, that
// numbers fit where they go, and that names and key codes are known.
bool ScriptRunner::validate(const Line& l, std::string& why) const {
  const auto& w = l.words;
  const std::string& c = w[0].text;
  auto nargs = w.size() - 1;
  // The checks below keep the first reason they find.
  auto refuse = [&](const std::string& reason) {
    if (why.empty()) why = reason;
    return false;
  };
  auto num = [&](std::size_t i) { return i < w.size() && is_number(w[i].text); };
  auto within = [&](std::size_t i, double lo, double hi, bool whole, const char* wanted) {
    double d = 0;
    if (!parse_number(w[i].text, d)) return refuse("'" + w[i].text + "' is not a number");
    if (!(d >= lo && d <= hi) || (whole && d != std::floor(d)))
      return refuse("'" + w[i].text + "' is not " + wanted);
    return true;
  };
  auto position = [&](std::size_t i) {
    return within(i, kIntMin, kIntMax, false, "a position that fits an int");
  };
  auto count = [&](std::size_t i) {
    return within(i, 0, kIntMax, true, "a whole count from 0 to 2147483647");
  };
  auto colour = [&](std::size_t i) {
    return within(i, 0, 0xFFFFFF, true, "a colour from 0x000000 to 0xFFFFFF");
  };
  auto tolerance = [&](std::size_t i) { return within(i, 0, 255, true, "a tolerance from 0 to 255"); };
  auto key = [&](std::size_t i) {
    double d = 0;
    if (!parse_number(w[i].text, d) || !known_key_code(d))
      return refuse("unknown key code '" + w[i].text +
                    "' (known: 8, 13, 16, 17, 27, 32, 35, 37-40, 48-57, 65-90)");
    return true;
  };
  auto name = [&](std::size_t i, bool* whole = nullptr) {
    std::string reason;
    return known_name(m_app, w[i].text, &reason, whole) || refuse(reason);
  };
  auto component = [&](const std::string& n) {
    if (m_app.engine.exists(n) || m_app.engine.make_unplaced(n)) return true;
    return refuse("no component named '" + n + "' exists in this program");
  };
  auto button = [&](std::size_t i) { return i < w.size() && (w[i].text == "left" || w[i].text == "right"); };
  auto place = [&]() {
    if (nargs == 3 && !w[1].text.empty() && w[1].text[0] == '@')
      return component(w[1].text.substr(1)) && position(2) && position(3);
    return nargs == 2 && position(1) && position(2);
  };
  bool ok = true;
  if (c == "frames")
    ok = nargs == 1 && count(1);
  else if (c == "mouse" || c == "click")
    ok = place();
  else if (c == "press" || c == "release")
    ok = nargs == 1 && button(1);
  else if (c == "keydown" || c == "keyup")
    ok = nargs == 1 && key(1);
  else if (c == "key")
    ok = (nargs == 1 || nargs == 2) && key(1) && (nargs == 1 || count(2));
  else if (c == "type" || c == "drop")
    ok = nargs == 1;
  else if (c == "answer") {
    if (nargs < 1)
      ok = false;
    else if (w[1].text == "gallery")
      ok = true;
    else
      ok = (w[1].text == "open" || w[1].text == "save" || w[1].text == "text") && nargs == 2;
  } else if (c == "set") {
    bool whole = false;
    ok = nargs == 2 && name(1, &whole);
    // A timer takes frames: a number beyond an int's range is no count.
    if (ok && whole && !w[2].quoted && is_number(w[2].text))
      ok = within(2, kIntMin, kIntMax, true, "a whole number of frames that fits an int");
  } else if (c == "expect") {
    if (nargs < 1)
      ok = false;
    else {
      const std::string& k = w[1].text;
      if (k == "exists" || k == "missing")
        ok = nargs == 2 && component(w[2].text);
      else if (k == "file" || k == "nofile" || k == "opened" || k == "toast" || k == "notice")
        ok = nargs == 2;
      else if (k == "ended")
        ok = nargs == 1;
      else if (k == "png")
        ok = nargs == 4 && num(3) && num(4);
      else if (k == "pngpixel")
        ok = (nargs == 5 || nargs == 6) && position(3) && position(4) && colour(5) &&
             (nargs == 5 || tolerance(6));
      else if (k == "pixel")
        ok = (nargs == 4 || nargs == 5) && position(2) && position(3) && colour(4) &&
             (nargs == 4 || tolerance(5));
      else if (k == "screen")
        ok = (nargs == 2 && w[2].text == "empty") || (nargs == 3 && w[2].text == "count" && count(3)) ||
             (nargs == 8 && w[2].text == "line" && num(3) && num(4) && num(5) && num(6) && num(7) &&
              colour(8));
      else
        ok = nargs == 3 && is_op(w[2].text) && name(1);
    }
  } else if (c == "print")
    ok = nargs == 1 && name(1);
  else if (c == "shot" || c == "dump")
    ok = nargs == 1;
  else {
    why = "unknown command '" + c + "'";
    return false;
  }
  if (!ok && why.empty()) why = "wrong words for '" + c + "'";
  return ok;
}

void ScriptRunner::run_frames(int n) {
  for (int i = 0; i < n && !m_app.engine.ended(); ++i) {
    m_app.engine.run_frame();
    if (m_after_frame) m_after_frame();
    if (m_dialogs.error) {
      m_dialog_failed = true;
      return;
    }
  }
}

int ScriptRunner::execute(const Line& l) {
  const auto& w = l.words;
  const std::string& c = w[0].text;
  engine::Input& in = m_app.engine.input();
  auto number = [&](std::size_t i) {
    double d = 0;
    parse_number(w[i].text, d);
    return d;
  };
  // Resolves "X Y" or "@NAME DX DY" starting at word 1.
  auto target = [&](int& x, int& y, std::string& why) {
    if (w[1].text[0] == '@') {
      engine::Component* comp = m_app.engine.find(w[1].text.substr(1));
      if (!comp) {
        why = "no component '" + w[1].text.substr(1) + "'";
        return false;
      }
      // Checked words can still land outside an int once the component's place is added.
      double fx = std::floor(comp->x + number(2)), fy = std::floor(comp->y + number(3));
      if (!(fx >= kIntMin && fx <= kIntMax && fy >= kIntMin && fy <= kIntMax)) {
        why = "position beyond an int's range";
        return false;
      }
      x = static_cast<int>(fx);
      y = static_cast<int>(fy);
    } else {
      x = static_cast<int>(std::floor(number(1)));
      y = static_cast<int>(std::floor(number(2)));
    }
    return true;
  };
  auto button = [&](std::size_t i) { return w[i].text == "left" ? 0 : 1; };
  auto dialog_check = [&]() -> int {
    if (m_dialog_failed) return fail(l, "dialog answered", *m_dialogs.error);
    return 0;
  };

  if (c == "frames") {
    run_frames(static_cast<int>(number(1)));
    return dialog_check();
  }
  if (c == "mouse" || c == "click") {
    int x, y;
    std::string why;
    if (!target(x, y, why)) return fail(l, c, why);
    in.queue({Kind::PointerMove, 0, x, y, {}});
    if (c == "click") {
      in.queue({Kind::ButtonDown, 0, x, y, {}});
      run_frames(1);
      if (int rc = dialog_check()) return rc;
      in.queue({Kind::ButtonUp, 0, x, y, {}});
      run_frames(1);
      return dialog_check();
    }
    return 0;
  }
  if (c == "press" || c == "release") {
    in.queue({c == "press" ? Kind::ButtonDown : Kind::ButtonUp,
              button(1),
              in.queued_pointer_x(),
              in.queued_pointer_y(),
              {}});
    return 0;
  }
  if (c == "keydown" || c == "keyup") {
    const int code = static_cast<int>(number(1));
    if (c == "keydown")
      m_held_keys.insert(code);
    else
      m_held_keys.erase(code);
    in.queue({c == "keydown" ? Kind::KeyDown : Kind::KeyUp, code, 0, 0, {}});
    return 0;
  }
  if (c == "key") {
    int code = static_cast<int>(number(1));
    int n = w.size() > 2 ? static_cast<int>(number(2)) : 1;
    in.queue({Kind::KeyDown, code, 0, 0, {}});
    run_frames(n);
    if (int rc = dialog_check()) return rc;
    in.queue({Kind::KeyUp, code, 0, 0, {}});
    run_frames(1);
    return dialog_check();
  }
  if (c == "type") {
    // While the script holds a key down, that key is the one typing: the text comes alone.
    if (m_held_keys.empty())
      for (char ch : w[1].text) {
        in.queue({Kind::KeyDown, keys::of_char(ch), 0, 0, {}});
        in.queue_later({Kind::KeyUp, keys::of_char(ch), 0, 0, {}});
      }
    in.queue({Kind::Text, 0, 0, 0, w[1].text});
    return 0;
  }
  if (c == "drop") {
    in.queue({Kind::Drop, 0, 0, 0, path(w[1].text)});
    return 0;
  }
  if (c == "answer") {
    const std::string& kind = w[1].text;
    ScriptedDialogs::Answer a;
    if (kind == "gallery") {
      for (std::size_t i = 2; i < w.size(); ++i) a.values.push_back(path(w[i].text));
      m_dialogs.queue(ScriptedDialogs::Kind::Gallery, a);
      return 0;
    }
    a.cancel = !w[2].quoted && w[2].text == "cancel";
    if (!a.cancel) a.values.push_back(kind == "text" ? w[2].text : path(w[2].text));
    m_dialogs.queue(kind == "open"   ? ScriptedDialogs::Kind::Open
                    : kind == "save" ? ScriptedDialogs::Kind::Save
                                     : ScriptedDialogs::Kind::Text,
                    a);
    return 0;
  }
  if (c == "set") {
    Value v;
    double d;
    if (!w[2].quoted && parse_number(w[2].text, d))
      v = d;
    else
      v = w[2].text;
    std::string why;
    if (!write_value(m_app, w[1].text, v, &why)) return malformed(l, why);
    return 0;
  }
  if (c == "print") {
    std::string why;
    auto v = read_value(m_app, w[1].text, &why);
    if (!v) return malformed(l, why);
    m_out << w[1].text << " = " << format_value(*v) << "\n";
    return 0;
  }
  if (c == "dump") {
    std::ofstream out(platform::path_of(path(w[1].text)));
    out << dump_json(m_app);
    return out ? 0 : fail(l, "dump written", "cannot write " + w[1].text);
  }
  if (c == "shot") {
    const render::Bitmap& s = m_app.engine.renderer().screen();
    std::string err;
    if (!render::write_png_file(path(w[1].text), s, s.rect(), &err)) return fail(l, "shot written", err);
    return 0;
  }
  // expect
  const std::string& k = w[1].text;
  auto desc = [&]() {
    std::string s;
    for (std::size_t i = 1; i < w.size(); ++i) s += (i > 1 ? " " : "") + w[i].text;
    return s;
  };
  if (k == "exists" || k == "missing") {
    bool there = m_app.engine.exists(w[2].text);
    if (there != (k == "exists")) return fail(l, desc(), there ? "exists" : "missing");
    return 0;
  }
  if (k == "file" || k == "nofile") {
    std::error_code ec;
    bool there = std::filesystem::exists(platform::path_of(path(w[2].text)), ec);
    if (there != (k == "file")) return fail(l, desc(), there ? "file exists" : "no file");
    return 0;
  }
  if (k == "png" || k == "pngpixel") {
    std::string err;
    auto img = render::load_image_file(path(w[2].text), &err);
    if (!img) return fail(l, desc(), "not a readable picture: " + err);
    if (k == "png") {
      if (img->width() != number(3) || img->height() != number(4))
        return fail(l, desc(), std::to_string(img->width()) + " x " + std::to_string(img->height()));
      return 0;
    }
    int x = static_cast<int>(number(3)), y = static_cast<int>(number(4));
    render::Rgba p = img->get(x, y);
    render::Rgba want = render::rgba_from_colour(static_cast<render::Colour>(number(5)));
    int tol = w.size() > 6 ? static_cast<int>(number(6)) : 0;
    if (x < 0 || y < 0 || x >= img->width() || y >= img->height())
      return fail(l, desc(), "outside the picture");
    if (std::abs(p.r - want.r) > tol || std::abs(p.g - want.g) > tol || std::abs(p.b - want.b) > tol) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "0x%06X", render::colour_from_rgba(p));
      return fail(l, desc(), buf);
    }
    return 0;
  }
  if (k == "pixel") {
    const render::Bitmap& s = m_app.engine.renderer().screen();
    int x = static_cast<int>(number(2)), y = static_cast<int>(number(3));
    if (x < 0 || y < 0 || x >= s.width() || y >= s.height()) return fail(l, desc(), "outside the frame");
    render::Rgba p = s.get(x, y);
    render::Rgba want = render::rgba_from_colour(static_cast<render::Colour>(number(4)));
    int tol = w.size() > 5 ? static_cast<int>(number(5)) : 0;
    if (std::abs(p.r - want.r) > tol || std::abs(p.g - want.g) > tol || std::abs(p.b - want.b) > tol) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "0x%06X", render::colour_from_rgba(p));
      return fail(l, desc(), buf);
    }
    return 0;
  }
  if (k == "opened" || k == "toast") {
    const auto& list = k == "opened" ? m_system.opened : m_system.toasts;
    for (const auto& s : list)
      if (s == w[2].text) return 0;
    return fail(l, desc(), list.empty() ? "none" : "\"" + list.back() + "\" last");
  }
  if (k == "notice") {
    auto* n = m_app.engine.find_as<core::Notice>("notice");
    const bool shown = n && n->visible && !n->text.empty();
    if (shown && n->text == w[2].text) return 0;
    return fail(l, desc(), shown ? "\"" + n->text + "\" shown" : "none shown");
  }
  if (k == "screen") {
    // The stand-in screen of headless runs: what would be drawn on the computer's screen now.
    const auto& shown = platform::headless::screen_record().shown;
    auto seen = [&shown] {
      std::string s = std::to_string(shown.size()) + " drawing(s)";
      for (const auto& d : shown) {
        if (d.kind != platform::headless::ScreenDrawing::Kind::Line) continue;
        char buf[160];
        std::snprintf(buf, sizeof buf, "; line %g %g %g %g width %g 0x%06X", d.v[0], d.v[1], d.v[2], d.v[3],
                      d.width, static_cast<unsigned>(d.colour));
        s += buf;
      }
      return s;
    };
    const std::string& form = w[2].text;
    if (form == "empty") return shown.empty() ? 0 : fail(l, desc(), seen());
    if (form == "count")
      return core::same(static_cast<double>(shown.size()), number(3)) ? 0 : fail(l, desc(), seen());
    for (const auto& d : shown) {
      if (d.kind != platform::headless::ScreenDrawing::Kind::Line || !core::same(d.width, number(7)) ||
          !core::same(d.colour, number(8)))
        continue;
      auto ends = [&](int a, int b) {
        return core::same(d.v[a], number(3)) && core::same(d.v[a + 1], number(4)) &&
               core::same(d.v[b], number(5)) && core::same(d.v[b + 1], number(6));
      };
      if (ends(0, 2) || ends(2, 0)) return 0;
    }
    return fail(l, desc(), seen());
  }
  if (k == "ended") {
    if (!m_app.engine.ended()) return fail(l, desc(), "still running");
    return 0;
  }
  // expect NAME OP VALUE
  std::string why;
  auto v = read_value(m_app, k, &why);
  if (!v) return fail(l, desc(), why);
  const std::string& op = w[2].text;
  if (auto* s = std::get_if<std::string>(&*v)) {
    bool eq = *s == w[3].text;
    if ((op == "=" && eq) || (op == "!=" && !eq)) return 0;
    if (op != "=" && op != "!=") return malformed(l, "texts compare only with = and !=");
    return fail(l, desc(), format_value(*v));
  }
  double want;
  if (w[3].quoted || !parse_number(w[3].text, want)) return fail(l, desc(), format_value(*v) + " (a number)");
  if (!compare(std::get<double>(*v), op, want)) return fail(l, desc(), format_value(*v));
  return 0;
}

}  // namespace app
