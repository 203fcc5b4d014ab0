#include "platform/frame_pacer.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cassert>
#include <thread>

namespace platform {

FramePacer::FramePacer(int rate) : m_rate(rate) {
  assert(rate > 0 && "FramePacer needs a positive tick rate");
}

// Tick n is computed from the origin each time rather than by adding a rounded
// period, so 1/60 s never accumulates rounding error.
FramePacer::Clock::time_point FramePacer::tick_time(std::int64_t n) const {
  using namespace std::chrono;
  return m_origin + duration_cast<Clock::duration>(nanoseconds(n * 1'000'000'000LL / m_rate));
}

FramePacer::Clock::time_point FramePacer::next_tick(Clock::time_point now) {
  if (!m_started) {
    m_started = true;
    m_origin = now;
    m_tick = 0;
  }
  ++m_tick;
  if (now - tick_time(m_tick) > tick_time(kMaxLateTicks) - m_origin) {
    // Far behind: start over from now rather than showing a burst of frames.
    m_origin = now;
    m_tick = 1;
  }
  return tick_time(m_tick);
}

#ifdef _WIN32
namespace {

// Sleep() and the timers behind std::this_thread keep the system's tick of
// about 15.6 ms, a whole frame; a high-resolution waitable timer does not.
// Systems before Windows 10 1803 lack it and get an ordinary waitable timer.
class WaitableTimer {
 public:
  WaitableTimer() {
    constexpr DWORD kHighResolution = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    m_timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
    if (!m_timer) m_timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  ~WaitableTimer() {
    if (m_timer) CloseHandle(m_timer);
  }
  void sleep_until(FramePacer::Clock::time_point t) {
    using namespace std::chrono;
    const auto left = duration_cast<nanoseconds>(t - FramePacer::Clock::now()).count();
    if (left <= 0) return;
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(left / 100);  // negative: relative, in 100 ns units
    if (!m_timer || !SetWaitableTimer(m_timer, &due, 0, nullptr, nullptr, FALSE)) {
      std::this_thread::sleep_until(t);
      return;
    }
    WaitForSingleObject(m_timer, INFINITE);
  }

 private:
  HANDLE m_timer = nullptr;
};

}  // namespace

void FramePacer::wait() {
  static thread_local WaitableTimer timer;
  timer.sleep_until(next_tick(Clock::now()));
}
#else
void FramePacer::wait() { std::this_thread::sleep_until(next_tick(Clock::now())); }
#endif

}  // namespace platform
