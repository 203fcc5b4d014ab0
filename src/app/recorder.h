#pragma once
// Recorded runs (`--record FILE`): what the user does in the window, written
// frame by frame as a script that `--headless --script FILE` replays to the
// same frames. Input is taken where the window hands it to the engine, and the
// dialogs' answers where the program receives them, so a replay queues the
// same events before the same frames.

#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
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
  bool deliver(const std::string& path, std::string* why) override { return m_inner.deliver(path, why); }

 private:
  platform::Dialogs& m_inner;
  Recorder& m_recorder;
};

// ---- The file ----------------------------------------------------------------

// The recorded script's file, written frame by frame through the program's
// atomic write: an earlier recording under the name is only replaced by a
// complete one, and a run that is killed leaves a temporary that the next
// start removes.
class RecordFile {
 public:
  explicit RecordFile(std::string path);
  ~RecordFile();
  // False when the file cannot be made; the reason in *why.
  bool ok(std::string* why) const;
  std::ostream& stream() { return m_out; }
  // Finishes the file and puts it in place; false, with the reason, when that failed.
  bool commit(std::string* why);
  // The bytes written so far.
  std::size_t size() const { return m_buffer.written(); }

 private:
  // Hands what the recorder writes to the file each time it flushes.
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(platform::AtomicFile& file) : m_file(file) {}
    std::size_t written() const { return m_written; }

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    platform::AtomicFile& m_file;
    std::string m_pending;
    std::size_t m_written = 0;
  };

  std::string m_path;
  std::string m_open_error;
  platform::AtomicFile m_file;
  Buffer m_buffer{m_file};
  std::ostream m_out{&m_buffer};
};

// A run in the window written down as a script: its file and its recorder.
struct Recording {
  explicit Recording(const std::string& path) : file(path), recorder(file.stream()) {}
  RecordFile file;
  Recorder recorder;
};

// ---- The replay command ----------------------------------------------------------

// One argument as the POSIX shell reads it back: bare when it is plain, else
// in single quotes. Control characters (a line break) have no quoted form
// that stays on one line; arguments with them are left to posix_command().
std::string posix_quoted(const std::string& arg);
// A command line for the POSIX shell, on one line whatever its arguments hold:
// an argument with a control character is made by printf into a variable.
std::string posix_command(const std::vector<std::string>& args);
// One argument as a Windows program's command line and cmd read it back:
// in double quotes when needed, backslashes before a quote doubled.
std::string windows_quoted(const std::string& arg);
// One argument for PowerShell: in single quotes, a quote doubled.
std::string powershell_quoted(const std::string& arg);

// The comment lines that start a recording: the command that replays it
// (`args`, the program first), quoted for this system's shells. No argument
// can end the comment, so nothing in a path can become a script line.
std::string recording_header(const std::vector<std::string>& args);

}  // namespace app
