#include "app/recorder.h"

#include <cstdio>
#include <filesystem>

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
static std::string absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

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

RecordFile::RecordFile(std::string path)
    : m_path(std::move(path)), m_temp(m_path + ".recording"), m_out(m_temp, std::ios::trunc) {}

RecordFile::~RecordFile() {
  if (m_done) return;
  m_out.close();
  std::error_code ec;
  std::filesystem::remove(m_temp, ec);
}

bool RecordFile::ok(std::string* why) const {
  if (m_out) return true;
  if (why) *why = "cannot write " + m_temp;
  return false;
}

bool RecordFile::commit(std::string* why) {
  m_out.close();  // fails when what was written could not all reach the disk
  m_done = true;
  std::error_code ec;
  if (!m_out.fail()) std::filesystem::rename(m_temp, m_path, ec);
  if (!m_out.fail() && !ec) return true;
  if (why) *why = "cannot write " + m_path + (ec ? ": " + ec.message() : "");
  std::filesystem::remove(m_temp, ec);
  return false;
}

}  // namespace app
