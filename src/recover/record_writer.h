#pragma once
// Writes the record of the last work off the frame: the program's atomic write
// puts the file on the disk before it takes the record's name, which takes
// milliseconds, longer than a frame can spare. The newest text waits in place of
// any older one that has not been written yet, so a burst of steps costs one write.
// Where writes are not made off the frame (the browser), each text is written at once.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace recover {

class RecordWriter {
 public:
  explicit RecordWriter(std::string path);
  ~RecordWriter();  // finishes the write that waits, then stops
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Hands over the record's new text; it is written soon after.
  void write(std::string text);
  // Waits until every text handed over is written (or failed).
  void wait();
  // The reason the last write failed, once; nullopt when none failed since.
  std::optional<std::string> take_failure();
  // Texts written so far.
  int written() const;
  const std::string& path() const { return m_path; }

 private:
  void run();
  // Writes the waiting text; `hold` is unlocked meanwhile.
  void write_waiting(std::unique_lock<std::mutex>& hold);

  const std::string m_path;
  mutable std::mutex m_lock;
  std::condition_variable m_wake, m_done;
  std::optional<std::string> m_waiting;  // the newest text not yet taken
  bool m_busy = false;                   // a text is being written
  bool m_stop = false;
  int m_written = 0;
  std::optional<std::string> m_failure;
  bool m_inline;         // each write is made at once: none off the frame, or no thread could be started
  std::thread m_thread;  // started with the first write
};

}  // namespace recover
