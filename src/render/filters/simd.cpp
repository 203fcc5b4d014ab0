#include "render/filters/simd.h"

#include <algorithm>
#include <atomic>

namespace render::simd {

namespace {

Level detect() {
#if PICTAVINE_SIMD_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return Level::kAvx2;
  if (__builtin_cpu_supports("sse4.1")) return Level::kSse41;
#endif
  return Level::kBaseline;
}

std::atomic<int> g_level{-1};

}  // namespace

Level best_level() {
  static const Level best = detect();
  return best;
}

Level level() {
  int l = g_level.load(std::memory_order_relaxed);
  if (l < 0) {
    l = static_cast<int>(best_level());
    g_level.store(l, std::memory_order_relaxed);
  }
  return static_cast<Level>(l);
}

void set_level_cap(Level cap) {
  g_level.store(std::min(static_cast<int>(cap), static_cast<int>(best_level())), std::memory_order_relaxed);
}

const char* level_name(Level l) {
  switch (l) {
    case Level::kAvx2:
      return "avx2";
    case Level::kSse41:
      return "sse4.1";
    case Level::kBaseline:
      break;
  }
  return "baseline";
}

}  // namespace render::simd
