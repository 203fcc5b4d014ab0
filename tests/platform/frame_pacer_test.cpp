#include "platform/frame_pacer.h"

#include <gtest/gtest.h>

using platform::FramePacer;
using Clock = FramePacer::Clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The schedule is driven with made-up times, so nothing here depends on how
// fast the machine is.

TEST(FramePacer, SixtyTicksLandExactlyOnOneSecond) {
  FramePacer pacer(60);
  Clock::time_point t0{seconds(100)};
  Clock::time_point deadline = pacer.next_tick(t0);
  EXPECT_EQ(deadline - t0, nanoseconds(16'666'666));
  // Waking exactly on each deadline: 600 ticks later is exactly 10 s, no rounding drift.
  for (int i = 1; i < 600; ++i) deadline = pacer.next_tick(deadline);
  EXPECT_EQ(deadline - t0, seconds(10));
}

TEST(FramePacer, LateWakeUpsKeepTheSchedule) {
  FramePacer pacer(60);
  Clock::time_point t0{seconds(5)};
  Clock::time_point first = pacer.next_tick(t0);
  // Waking 5 ms late does not shift the next tick.
  Clock::time_point second = pacer.next_tick(first + milliseconds(5));
  EXPECT_EQ(second - t0, nanoseconds(33'333'333));
  // Two frames' worth late: the missed ticks are still due (already in the past).
  Clock::time_point third = pacer.next_tick(second + milliseconds(40));
  EXPECT_LT(third, second + milliseconds(40));
  EXPECT_EQ(third - t0, milliseconds(50));
}

TEST(FramePacer, LongStallStartsAFreshSchedule) {
  FramePacer pacer(60);
  Clock::time_point t0{seconds(5)};
  Clock::time_point first = pacer.next_tick(t0);
  Clock::time_point woke = first + seconds(3);  // e.g. a modal dialog
  Clock::time_point next = pacer.next_tick(woke);
  EXPECT_EQ(next - woke, nanoseconds(16'666'666));
  EXPECT_EQ(pacer.next_tick(next) - woke, nanoseconds(33'333'333));
}

TEST(FramePacer, ResetRestartsFromTheNextCall) {
  FramePacer pacer(30);
  pacer.next_tick(Clock::time_point{seconds(1)});
  pacer.reset();
  Clock::time_point t{seconds(1) + milliseconds(10)};
  EXPECT_EQ(pacer.next_tick(t) - t, nanoseconds(33'333'333));
}
