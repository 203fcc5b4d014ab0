#include "render/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace render;

TEST(Threads, ParallelForRunsEveryPieceOnce) {
  for (int threads : {0, 1, 3}) {
    for (int count : {0, 1, 7, 100}) {
      std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
      parallel_for(count, threads, [&](int k) { hits[static_cast<std::size_t>(k)]++; });
      for (int k = 0; k < count; ++k)
        EXPECT_EQ(hits[static_cast<std::size_t>(k)], 1) << count << " pieces, " << k;
    }
  }
}

// Each job's rows are written as plain ints by whichever thread takes them,
// so a job that returned before every band was done, or without the
// workers' writes being visible, fails here (and under a thread sanitizer).
// Jobs follow one another closely, after pauses long enough for the workers
// to sleep, from two callers at once and from inside a job.
TEST(Threads, ParallelRowsCoverEveryRowOnceBeforeReturning) {
  constexpr int kRows = 600;
  auto job = [](std::vector<int>& rows, bool nested) {
    std::fill(rows.begin(), rows.end(), 0);
    parallel_rows(0, kRows, 1 << 24, [&](int a, int b) {
      // Long enough bands that a thread is often still on one when the last is taken.
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      for (int j = a; j < b; ++j) ++rows[static_cast<std::size_t>(j)];
      if (nested && a == 0) {
        std::vector<int> inner(kRows, 0);
        parallel_rows(0, kRows, 1 << 24, [&](int c, int d) {
          for (int j = c; j < d; ++j) ++inner[static_cast<std::size_t>(j)];
        });
        for (int v : inner) EXPECT_EQ(v, 1);
      }
    });
    int wrong = 0;
    for (int v : rows) wrong += v != 1;
    return wrong;
  };
  for (int threads : {0, 3}) {
    set_render_threads(threads);
    std::vector<int> rows(kRows), other(kRows);
    for (int round = 0; round < 200; ++round) {
      if (round % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(3));
      EXPECT_EQ(job(rows, round % 7 == 3), 0) << "round " << round;
    }
    int wrong = 0;
    std::optional<std::thread> second;
    try {
      second.emplace([&] {
        for (int round = 0; round < 100; ++round) wrong += job(other, false);
      });
    } catch (const std::system_error&) {
      // No thread to spare (the browser build's threads are made in advance): one caller.
    }
    for (int round = 0; round < 100; ++round) EXPECT_EQ(job(rows, false), 0);
    if (second) second->join();
    EXPECT_EQ(wrong, 0);
  }
  set_render_threads(0);
}
