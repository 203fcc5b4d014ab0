#include "render/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace render {

namespace {

// Below this many pixels a draw finishes before waking workers would.
constexpr long long kMinParallelWork = 1 << 18;
constexpr long long kPixelsPerThread = 1 << 17;
constexpr int kMaxThreads = 16;  // without a setting: more wake-ups than they save

std::atomic<int> g_thread_cap{0};
std::atomic<int> g_available{0};  // 0: not set

// A fixed set of workers that share one job at a time: bands are taken from a
// counter, the caller works too and waits for the rest.
class RowPool {
 public:
  RowPool() {
    const int n = available_threads();
    for (int k = 1; k < n; ++k) m_workers.emplace_back([this] { work_loop(); });
  }
  ~RowPool() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    for (auto& t : m_workers) t.join();
  }

  int size() const { return static_cast<int>(m_workers.size()) + 1; }

  // Runs the job unless another one is under way (a nested or concurrent
  // call), in which case the caller gets false and runs it alone.
  bool run(int y0, int y1, int band, int helpers, const std::function<void(int, int)>& fn) {
    std::unique_lock<std::mutex> busy(m_busy, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_fn = &fn;
      m_y0 = y0, m_y1 = y1, m_band = band;
      m_next.store(0);
      m_bands = (y1 - y0 + band - 1) / band;
      m_helpers = std::min(helpers, static_cast<int>(m_workers.size()));
      m_joined = 0;
      m_finished = 0;
      ++m_generation;
    }
    // Only as many workers as the job wants: waking the rest costs each a trip
    // through the scheduler for nothing.
    for (int k = 0; k < m_helpers; ++k) m_wake.notify_one();
    run_bands();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Every band is taken: workers that have not joined yet (not woken, or
    // not given a processor) must not, or the caller would wait for them for
    // nothing. Those that joined are finishing their last band.
    m_helpers = 0;
    m_done.wait(lock, [this] { return m_finished == m_joined; });
    m_fn = nullptr;
    return true;
  }

 private:
  void run_bands() {
    for (int b; (b = m_next.fetch_add(1)) < m_bands;) {
      int a = m_y0 + b * m_band;
      (*m_fn)(a, std::min(a + m_band, m_y1));
    }
  }

  void work_loop() {
    unsigned long long seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return m_stop || (m_generation != seen && m_joined < m_helpers); });
      if (m_stop) return;
      seen = m_generation;
      ++m_joined;
      lock.unlock();
      run_bands();
      lock.lock();
      ++m_finished;
      m_done.notify_all();
    }
  }

  std::vector<std::thread> m_workers;
  std::mutex m_busy;
  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  const std::function<void(int, int)>* m_fn = nullptr;
  int m_y0 = 0, m_y1 = 0, m_band = 1, m_bands = 0;
  std::atomic<int> m_next{0};
  int m_helpers = 0, m_joined = 0, m_finished = 0;
  unsigned long long m_generation = 0;
  bool m_stop = false;
};

RowPool& pool() {
  static RowPool p;
  return p;
}

}  // namespace

int available_threads() {
  const int set = g_available.load();
  if (set > 0) return set;
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
}

void set_available_threads(int count) { g_available.store(std::max(count, 0)); }

void set_render_threads(int count) { g_thread_cap.store(std::max(count, 0)); }

int render_threads() {
  const int cap = g_thread_cap.load();
  if (cap == 1) return 1;
  const int cores = pool().size();
  return cap == 0 ? cores : std::min(cap, cores);
}

void parallel_rows(int y0, int y1, long long work, const std::function<void(int, int)>& fn) {
  if (y1 <= y0) return;
  const int cap = g_thread_cap.load();
  if (work < kMinParallelWork || cap == 1 || y1 - y0 < 16) {
    fn(y0, y1);
    return;
  }
  RowPool& p = pool();
  // A thread for every so many pixels: a small draw is done before many
  // workers would have woken.
  const int most = cap == 0 ? p.size() : std::min(cap, p.size());
  const int threads = static_cast<int>(std::clamp<long long>(work / kPixelsPerThread, 1, std::max(most, 1)));
  if (threads <= 1) {
    fn(y0, y1);
    return;
  }
  // A few bands per thread even out rows of unequal length (rotated shapes).
  const int band = std::max(8, (y1 - y0) / (threads * 4));
  if (!p.run(y0, y1, band, threads - 1, fn)) fn(y0, y1);
}

void parallel_for(int count, int threads, const std::function<void(int)>& fn) {
  if (count <= 0) return;
  if (threads != 1)
    threads = std::min(threads <= 0 ? pool().size() : std::min(threads, pool().size()), count);
  const std::function<void(int, int)> pieces = [&fn](int a, int b) {
    for (int k = a; k < b; ++k) fn(k);
  };
  if (threads <= 1 || !pool().run(0, count, 1, threads - 1, pieces)) pieces(0, count);
}

}  // namespace render
