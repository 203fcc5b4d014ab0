#pragma once
// Paces the frame loop at a fixed rate without relying on the display's
// refresh: ticks lie on a fixed schedule, so sleeping late once does not push
// every later frame back, and a long stall (a modal dialog, a debugger) starts
// a fresh schedule instead of racing to catch up.

#include <chrono>
#include <cstdint>

namespace platform {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Ticks `rate` times a second; the schedule starts at the first wait.
  explicit FramePacer(int rate = 60);

  // Sleeps until the next tick.
  void wait();
  // Advances the schedule as of `now` and returns the time to sleep until.
  Clock::time_point next_tick(Clock::time_point now);
  // Forgets the schedule; the next tick is one period after the next call.
  void reset() { m_started = false; }

  // Ticks that further than this behind `now` are dropped and the schedule restarts.
  static constexpr int kMaxLateTicks = 4;

 private:
  Clock::time_point tick_time(std::int64_t n) const;

  int m_rate;
  bool m_started = false;
  Clock::time_point m_origin{};
  std::int64_t m_tick = 0;
};

}  // namespace platform
