#include "platform/frame_pacer.h"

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

void FramePacer::wait() { std::this_thread::sleep_until(next_tick(Clock::now())); }

}  // namespace platform
