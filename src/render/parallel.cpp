#include "render/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
//
// Each worker has a slot of its own that the caller offers the job in, and
// the workers wake one another in a tree: waking a sleeping thread costs the
// waker tens of microseconds, which fifteen wakes in a row made longer than
// most jobs. A worker that has just finished looks for the next job a short
// while before it sleeps, as a frame's draws come one after another.
class RowPool {
 public:
  RowPool() : m_slots(static_cast<std::size_t>(std::max(available_threads() - 1, 0))) {
    for (std::size_t k = 0; k < m_slots.size(); ++k) m_workers.emplace_back([this, k] { work_loop(k); });
  }
  ~RowPool() {
    m_stop.store(true);
    for (Slot& s : m_slots) set(s, kOffered);
    for (auto& t : m_workers) t.join();
  }

  int size() const { return static_cast<int>(m_workers.size()) + 1; }

  // Runs the job unless another one is under way (a nested or concurrent
  // call), in which case the caller gets false and runs it alone.
  bool run(int y0, int y1, int band, int helpers, const std::function<void(int, int)>& fn) {
    std::unique_lock<std::mutex> busy(m_busy, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    m_fn = &fn;
    m_y0 = y0, m_y1 = y1, m_band = band;
    m_bands = (y1 - y0 + band - 1) / band;
    m_next.store(0, std::memory_order_relaxed);
    m_helpers = std::min(helpers, static_cast<int>(m_slots.size()));
    // Offered to every helper at once (a spinning one takes it without a
    // wake); the caller wakes the tree's first two.
    for (int k = 0; k < m_helpers; ++k) m_slots[static_cast<std::size_t>(k)].state.store(kOffered);
    wake_children(-1);
    run_bands();
    // Every band is taken: a helper that has not taken the job yet (not
    // woken, or not given a processor) is told not to, or the caller would
    // wait for it for nothing; one that took it is finishing its last band.
    for (int k = 0; k < m_helpers; ++k) {
      Slot& slot = m_slots[static_cast<std::size_t>(k)];
      std::uint32_t seen = kOffered;
      if (!slot.state.compare_exchange_strong(seen, kIdle)) wait_while(slot, kTaken);
    }
    m_fn = nullptr;
    return true;
  }

 private:
  static constexpr std::uint32_t kIdle = 0, kOffered = 1, kTaken = 2;
  // How long a worker looks for the next job before it sleeps: a frame's
  // draws follow one another closer than this; frames do not.
  static constexpr std::chrono::microseconds kLookTime{15};

  // A worker's offer. Sleeping is on the mutex and condition, not on the
  // atomic itself: not every platform's library blocks on an atomic.
  struct alignas(64) Slot {
    std::atomic<std::uint32_t> state{kIdle};
    std::mutex mutex;
    std::condition_variable changed;
  };

  // Wakes whoever sleeps on the slot: taking its mutex once orders the wake
  // after a sleeper's last look at the state.
  static void wake(Slot& slot) {
    { std::lock_guard<std::mutex> lock(slot.mutex); }
    slot.changed.notify_all();
  }

  // Sets the state and wakes whoever sleeps on the slot.
  static void set(Slot& slot, std::uint32_t state) {
    slot.state.store(state);
    wake(slot);
  }

  // Returns once the slot's state is no longer `state`: looks for kLookTime, then sleeps.
  static void wait_while(Slot& slot, std::uint32_t state) {
    const auto until = std::chrono::steady_clock::now() + kLookTime;
    for (;;) {
      for (int k = 0; k < 16; ++k) {
        if (slot.state.load(std::memory_order_acquire) != state) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      }
      if (std::chrono::steady_clock::now() >= until) break;
    }
    std::unique_lock<std::mutex> lock(slot.mutex);
    slot.changed.wait(lock, [&] { return slot.state.load() != state; });
  }

  // Worker k (the caller: -1) wakes workers 2k + 2 and 2k + 3 if they have the job.
  void wake_children(int k) {
    for (int c = 2 * k + 2; c <= 2 * k + 3 && c < m_helpers; ++c) wake(m_slots[static_cast<std::size_t>(c)]);
  }

  void run_bands() {
    for (int b; (b = m_next.fetch_add(1)) < m_bands;) {
      int a = m_y0 + b * m_band;
      (*m_fn)(a, std::min(a + m_band, m_y1));
    }
  }

  void work_loop(std::size_t k) {
    Slot& slot = m_slots[k];
    for (;;) {
      wait_while(slot, kIdle);
      if (m_stop.load()) return;
      std::uint32_t seen = kOffered;
      // The caller may have taken the offer back.
      if (!slot.state.compare_exchange_strong(seen, kTaken)) continue;
      wake_children(static_cast<int>(k));
      run_bands();
      set(slot, kIdle);
    }
  }

  std::vector<Slot> m_slots;
  std::vector<std::thread> m_workers;
  std::mutex m_busy;
  const std::function<void(int, int)>* m_fn = nullptr;
  int m_y0 = 0, m_y1 = 0, m_band = 1, m_bands = 0, m_helpers = 0;
  std::atomic<int> m_next{0};
  std::atomic<bool> m_stop{false};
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
