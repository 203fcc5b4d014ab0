#include "app/recorder.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/paths.h"

namespace app {

using Kind = platform::InputEvent::Kind;

std::optional<std::string> script_word(const std::string& text) {
  const bool blank = text.find_first_of(" \t\r\n") != std::string::npos;
  const bool quote = text.find('"') != std::string::npos;
  if (text.find('\n') != std::string::npos) return std::nullopt;
  if (!quote && !blank && !text.empty() && text[0] != '#') return text;
  if (!quote) return "\"" + text + "\"";
  // A quote inside a bare word is an ordinary letter; a bare word cannot start with one.
  if (!blank && text[0] != '"' && text[0] != '#') return text;
  return std::nullopt;
}

void Recorder::move_to(int x, int y) {
  m_move.reset();
  if (x == m_x && y == m_y) return;
  line("mouse " + std::to_string(x) + " " + std::to_string(y));
  m_x = x, m_y = y;
}

void Recorder::flush_move() {
  if (auto p = m_move) move_to(p->x, p->y);
}

void Recorder::typed(const std::string& text) {
  if (auto w = script_word(text))
    line("type " + *w);
  else
    line("# typed text that no script word can hold: left out");
}

// Paths as the replay must read them: a relative one would be read from the script's folder.
static std::string absolute(const std::string& path) { return platform::absolute_text(path); }

void Recorder::note_event(const platform::InputEvent& e) {
  const auto button = [&] {
    return e.code == static_cast<int>(platform::MouseButton::Right) ? "right" : "left";
  };
  switch (e.kind) {
    case Kind::PointerMove:
      // Only the last of several moves between other events changes anything.
      m_move = platform::Point{e.x, e.y};
      return;
    case Kind::ButtonDown:
    case Kind::ButtonUp:
      move_to(e.x, e.y);
      line(std::string(e.kind == Kind::ButtonDown ? "press " : "release ") + button());
      return;
    case Kind::KeyDown:
    case Kind::KeyUp:
      flush_move();
      line(std::string(e.kind == Kind::KeyDown ? "keydown " : "keyup ") + std::to_string(e.code));
      return;
    case Kind::Text:
      flush_move();
      typed(e.text);
      return;
    case Kind::Drop:
      flush_move();
      if (auto w = script_word(absolute(e.text)))
        line("drop " + *w);
      else
        line("# a dropped file whose name no script word can hold: left out");
      return;
    case Kind::Tap:
      flush_move();
      if (e.code >= platform::kMinTapFingers && e.code <= platform::kMaxTapFingers)
        line("tap " + std::to_string(e.code));
      else
        line("# a tap of " + std::to_string(e.code) + " fingers, which no script may tap: left out");
      return;
    case Kind::CancelPress:
      flush_move();
      line("takeback");
      return;
    case Kind::Quit:
      // The replay ends with its last line; closing the window changes no frame.
      return;
  }
}

void Recorder::note_answer(const std::string& kind, const std::string& answer) {
  if (answer.empty()) {
    line("answer " + kind + " cancel");
    return;
  }
  // Absolute, so it never reads as the word cancel.
  auto w = script_word(absolute(answer));
  line(w ? "answer " + kind + " " + *w : "# a dialog answer no script word can hold: left out");
}

void Recorder::end_frame() {
  flush_move();
  if (m_lines.empty()) {
    ++m_idle;
    return;
  }
  if (m_idle > 0) m_out << "frames " << m_idle << "\n";
  for (const std::string& l : m_lines) m_out << l << "\n";
  m_lines.clear();
  // This frame runs with the next `frames`.
  m_idle = 1;
  m_out.flush();
}

void Recorder::finish() {
  flush_move();
  for (const std::string& l : m_lines) m_out << l << "\n";
  m_lines.clear();
  if (m_idle > 0) m_out << "frames " << m_idle << "\n";
  m_idle = 0;
  m_out.flush();
}

std::string RecordingDialogs::open_file(const std::string& filter) {
  std::string answer = m_inner.open_file(filter);
  m_recorder.note_answer("open", answer);
  return answer;
}

std::string RecordingDialogs::save_file(const std::string& filter) {
  std::string answer = m_inner.save_file(filter);
  m_recorder.note_answer("save", answer);
  return answer;
}

RecordFile::RecordFile(std::string path) : m_path(std::move(path)) {
  if (!m_file.open(m_path, &m_open_error)) m_out.setstate(std::ios::badbit);
}

RecordFile::~RecordFile() { m_file.abandon(); }

bool RecordFile::ok(std::string* why) const {
  if (m_file.is_open()) return true;
  if (why) *why = "cannot write the recording " + (m_open_error.empty() ? m_path : m_open_error);
  return false;
}

bool RecordFile::commit(std::string* why) {
  m_out.flush();
  std::string error;
  if (m_file.commit(&error)) return true;
  if (why) *why = "cannot write " + (m_open_error.empty() ? error : m_open_error);
  return false;
}

RecordFile::Buffer::int_type RecordFile::Buffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) m_pending.push_back(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

std::streamsize RecordFile::Buffer::xsputn(const char* s, std::streamsize n) {
  m_pending.append(s, static_cast<std::size_t>(n));
  return n;
}

// Once a frame: the lines go to the temporary as they are written.
int RecordFile::Buffer::sync() {
  const bool written = m_pending.empty() || m_file.write(m_pending.data(), m_pending.size());
  m_written += m_pending.size();
  m_pending.clear();
  return written ? 0 : -1;
}

// ---- The replay command ----------------------------------------------------------

namespace {

bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool has_control(const std::string& s) {
  for (char c : s)
    if (is_control(c)) return true;
  return false;
}

}  // namespace

std::string posix_quoted(const std::string& arg) {
  bool plain = !arg.empty();
  for (char c : arg)
    plain =
        plain && c != '\0' && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("@%+=:,./-_", c));
  if (plain) return arg;
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string posix_command(const std::vector<std::string>& args) {
  std::string setup, line;
  int made = 0;
  for (const std::string& a : args) {
    if (!line.empty()) line += ' ';
    if (!has_control(a)) {
      line += posix_quoted(a);
      continue;
    }
    // printf's %b reads \0NNN as the byte NNN (octal); the trailing _ keeps
    // a final line break from being dropped by the command substitution.
    std::string escaped;
    for (char c : a) {
      if (is_control(c) || c == '\\') {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\0%03o", static_cast<unsigned char>(c));
        escaped += buf;
      } else {
        escaped += c;
      }
    }
    const std::string var = "arg" + std::to_string(++made);
    setup += var + "=$(printf '%b_' " + posix_quoted(escaped) + "); " + var + "=${" + var + "%_}; ";
    line += "\"$" + var + "\"";
  }
  return setup + line;
}

std::string windows_quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"&|<>^()%!;,=") == std::string::npos) return arg;
  // Backslashes are plain except before a quote, where they (and the end of
  // the argument, which the closing quote follows) are doubled.
  std::string out = "\"";
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');
  return out + "\"";
}

std::string powershell_quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string recording_header(const std::vector<std::string>& args) {
  const std::string intro = "# Work recorded in the Pictavine window (pictavine " PICTAVINE_VERSION ").";
#ifdef _WIN32
  // Windows names hold no control characters; a text that does cannot be a path.
  for (const std::string& a : args)
    if (has_control(a)) return intro + " No command can replay it: a path holds a control character.\n";
  std::string cmd, ps = "&";
  for (const std::string& a : args) {
    cmd += (cmd.empty() ? "" : " ") + windows_quoted(a);
    ps += " " + powershell_quoted(a);
  }
  return "# " + cmd + "\n" + intro +
         " The line above (without its \"# \") replays it in cmd; in PowerShell:\n# " + ps + "\n";
#else
  return "# " + posix_command(args) + "\n" + intro +
         " The line above, without its \"# \", replays it in a POSIX shell.\n";
#endif
}

}  // namespace app
