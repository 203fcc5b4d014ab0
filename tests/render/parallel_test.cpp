#include "render/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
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
