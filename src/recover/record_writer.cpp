/*
 * Makes the disk writes on one thread, started by the first write(). write() puts the text in a
 * single slot under the lock and wakes run(), which takes it, unlocks for the disk write and locks
 * again to note the result. Where no thread is used, write() does the same work itself before
 * returning.
 */
#include "recover/record_writer.h"

#include <system_error>

#include "platform/atomic_file.h"

namespace recover {

RecordWriter::RecordWriter(std::string path)
    : m_path(std::move(path)), m_inline(!platform::kWritesOffTheFrame) {}

RecordWriter::~RecordWriter() {
  {
    // Without the lock, run() could test its condition, miss the stop and then sleep for good.
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
  }
  m_wake.notify_one();
  if (m_thread.joinable()) m_thread.join();
}

void RecordWriter::write(std::string text) {
  std::unique_lock<std::mutex> hold(m_lock);
  m_waiting = std::move(text);
  if (!m_thread.joinable() && !m_inline) {
    // A system that cannot start a thread now writes here and now instead.
    try {
      m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      m_inline = true;
    }
  }
  if (m_inline) {
    write_waiting(hold);
    return;
  }
  hold.unlock();
  m_wake.notify_one();
}

void RecordWriter::write_waiting(std::unique_lock<std::mutex>& hold) {
  std::string text = std::move(*m_waiting);
  // A moved-from optional still holds a value, so without this run() would write again. Emptied
  // before the unlock, the slot can take a newer text meanwhile.
  m_waiting.reset();
  m_busy = true;
  hold.unlock();
  std::string why;
  const bool ok = platform::write_file_atomically(m_path, text.data(), text.size(), &why);
  hold.lock();
  m_busy = false;
  if (ok)
    ++m_written;
  else
    m_failure = why.empty() ? "the file could not be written" : why;
  m_done.notify_all();
}

void RecordWriter::wait() {
  std::unique_lock<std::mutex> hold(m_lock);
  m_done.wait(hold, [this] { return !m_waiting && !m_busy; });
}

std::optional<std::string> RecordWriter::take_failure() {
  std::lock_guard<std::mutex> hold(m_lock);
  return std::exchange(m_failure, std::nullopt);
}

int RecordWriter::written() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_written;
}

void RecordWriter::run() {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    // The text that waits is written even when stopping: the program's last step counts.
    m_wake.wait(hold, [this] { return m_waiting || m_stop; });
    if (!m_waiting) return;
    write_waiting(hold);
  }
}

}  // namespace recover
