#include "render/parallel.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <string>
#include <vector>

using namespace render;

TEST(Threads, SettingTakesWholeCountsFromOneTo64Only) {
  struct Case {
    const char* value;
    int count;
  } cases[] = {{"1", 1}, {"8", 8},  {"64", 64}, {"0", 0},  {"65", 0},          {"-3", 0},  {"4x", 0},
               {"", 0},  {" 4", 0}, {"4 ", 0},  {"+4", 0}, {"99999999999", 0}, {"2.5", 0}, {nullptr, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(parse_thread_setting(c.value), c.count) << (c.value ? c.value : "unset");
}

#if defined(__linux__)
// A child process held to one processor sees one; the parent's count is its own mask's.
TEST(Threads, CountFollowsTheAffinityMask) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(affinity_threads(), CPU_COUNT(&mine));
  int first = 0;
  while (!CPU_ISSET(first, &mine)) ++first;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    _exit(sched_setaffinity(0, sizeof one, &one) == 0 ? affinity_threads() : 100);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}
#endif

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
