/*
 * Checks the parsing of a thread-count setting and, on Linux, that the processor count follows the
 * calling process's affinity mask.
 */
#include "platform/processors.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace platform;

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
  EXPECT_EQ(processor_count(), CPU_COUNT(&mine));
  // The mask may leave out processor 0, so the child is pinned to the lowest one this process may
  // use.
  int first = 0;
  while (!CPU_ISSET(first, &mine)) ++first;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // The count travels back as the exit status; 100 marks a mask that could not be set, which
    // fails the comparison with 1 below.
    _exit(sched_setaffinity(0, sizeof one, &one) == 0 ? processor_count() : 100);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}
#endif
