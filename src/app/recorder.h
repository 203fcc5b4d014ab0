#pragma once
// Recorded runs (`--record FILE`): what the user does in the window, written
// frame by frame as a script that `--headless --script FILE` replays to the
// same frames. Input is taken where the window hands it to the engine, and the
// dialogs' answers where the program receives them, so a replay queues the
// same events before the same frames.

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace app {

// `text` as one script word that reads back as exactly `text`: bare when it
// can be, else in double quotes; nullopt when no word can hold it (a double
// quote together with blanks, or at its start).
std::optional<std::string> script_word(const std::string& text);

// Turns the events and answers of each frame into script lines.
class Recorder {
 public:
  explicit Recorder(std::ostream& out) : m_out(out) {}
  // An event queued for the next frame.
  void note_event(const platform::InputEvent& e);
  // The answer an open ("open") or save ("save") dialog gave in the running frame; "" = cancelled.
  void note_answer(const std::string& kind, const std::string& answer);
  // The frame ran: its lines are written.
  void end_frame();
  // Writes the frames still counted; call once, at the end.
  void finish();

 private:
  void line(std::string text) { m_lines.push_back(std::move(text)); }
  // Moves the pointer the script queues to (x, y) unless it is there already.
  void move_to(int x, int y);
  void flush_move();
  void typed(const std::string& text);

  std::ostream& m_out;
  std::vector<std::string> m_lines;       // this frame's
  int m_idle = 0;                         // frames run since the last lines were written
  int m_x = 0, m_y = 0;                   // where the replay's queued pointer is
  std::optional<platform::Point> m_move;  // the last pointer move not written yet
};

// Passes every question to `inner` and records the answers.
class RecordingDialogs : public platform::Dialogs {
 public:
  RecordingDialogs(platform::Dialogs& inner, Recorder& recorder) : m_inner(inner), m_recorder(recorder) {}
  std::string open_file(const std::string& filter) override;
  std::string save_file(const std::string& filter) override;
  void request_text(const std::string& prompt, const std::string& ok, const std::string& cancel) override {
    m_inner.request_text(prompt, ok, cancel);
  }
  void request_gallery() override { m_inner.request_gallery(); }

 private:
  platform::Dialogs& m_inner;
  Recorder& m_recorder;
};

// The recorded script's file: written under a temporary name beside `path`
// and put in place by commit(), so an earlier recording is never replaced by
// a half-written one.
class RecordFile {
 public:
  explicit RecordFile(std::string path);
  ~RecordFile();
  // False when the file cannot be made; the reason in *why.
  bool ok(std::string* why) const;
  std::ostream& stream() { return m_out; }
  // Finishes the file and puts it in place; false, with the reason, when that failed.
  bool commit(std::string* why);

 private:
  std::string m_path, m_temp;
  std::ofstream m_out;
  bool m_done = false;
};

// A run in the window written down as a script: its file and its recorder.
struct Recording {
  explicit Recording(const std::string& path) : file(path), recorder(file.stream()) {}
  RecordFile file;
  Recorder recorder;
};

}  // namespace app
