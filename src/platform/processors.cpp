/*
 * Works out the thread count afresh on each call: the environment setting is parsed first, and
 * processors are counted only when that yields 0.
 */
#include "platform/processors.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {

namespace {

constexpr int kMaxThreads = 16;     // without a setting: more wake-ups than they save
constexpr int kMaxSetThreads = 64;  // what PICTAVINE_THREADS may ask for

}  // namespace

int processor_count() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
  // hardware_concurrency() may return 0 for an unknown count, hence the floor of 1.
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

int parse_thread_setting(const char* value) {
  if (!value) return 0;
  const char* end = value + std::strlen(value);
  int n = 0;
  auto [ptr, ec] = std::from_chars(value, end, n);
  // Parsing stops at the first non-digit, so "8x" leaves ptr short of end; " 8" and "+8" fail
  // outright.
  if (ec != std::errc() || ptr != end || ptr == value || n < 1 || n > kMaxSetThreads) return 0;
  return n;
}

int drawing_threads() {
  // A setting bypasses kMaxThreads: 40 gives 40, even on 4 processors.
  if (int set = parse_thread_setting(std::getenv("PICTAVINE_THREADS")); set > 0) return set;
  return std::min(processor_count(), kMaxThreads);
}

}  // namespace platform
