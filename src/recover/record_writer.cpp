#include "recover/record_writer.h"

#include "platform/atomic_file.h"

namespace recover {

RecordWriter::~RecordWriter() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
  }
  m_wake.notify_one();
  if (m_thread.joinable()) m_thread.join();
}

void RecordWriter::write(std::string text) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_waiting = std::move(text);
    if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
  }
  m_wake.notify_one();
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
    std::string text = std::move(*m_waiting);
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
}

}  // namespace recover
