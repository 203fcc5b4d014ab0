/*
 * Holds one process-wide instruction-set level that kernels are dispatched by, and copies pixel
 * words with non-temporal stores. The level is detected on first use and then read from an atomic,
 * which a cap can replace at any time.
 */
#include "render/filters/simd.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if PICTAVINE_SIMD_X86
#include <emmintrin.h>
#endif

namespace render::simd {

namespace {

Level detect() {
#if PICTAVINE_SIMD_X86
  __builtin_cpu_init();
  // Highest level first, as such processors also report the lower ones; both features are required
  // because the AVX-512 kernels are compiled for both.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return Level::kAvx512;
  if (__builtin_cpu_supports("avx2")) return Level::kAvx2;
  if (__builtin_cpu_supports("sse4.1")) return Level::kSse41;
#endif
  return Level::kBaseline;
}

// -1 means not chosen yet; otherwise a Level value.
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
  // The smaller value wins: cap 3 on a processor whose best is 2 stores 2.
  g_level.store(std::min(static_cast<int>(cap), static_cast<int>(best_level())), std::memory_order_relaxed);
}

const char* level_name(Level l) {
  switch (l) {
    case Level::kAvx512:
      return "avx512";
    case Level::kAvx2:
      return "avx2";
    case Level::kSse41:
      return "sse4.1";
    case Level::kBaseline:
      break;
  }
  return "baseline";
}

void stream_words(std::uint32_t* dst, const std::uint32_t* src, std::size_t n) {
#if PICTAVINE_SIMD_X86
  // Word by word up to a 16-byte boundary, then four words a store.
  std::size_t i = 0;
  // The 16-byte streaming store faults on an unaligned address; a dst ending in 0x4 takes three
  // single words first.
  for (; i < n && (reinterpret_cast<std::uintptr_t>(dst + i) & 15) != 0; ++i)
    _mm_stream_si32(reinterpret_cast<int*>(dst + i), static_cast<int>(src[i]));
  for (; i + 4 <= n; i += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  for (; i < n; ++i) _mm_stream_si32(reinterpret_cast<int*>(dst + i), static_cast<int>(src[i]));
#else
  std::memcpy(dst, src, n * sizeof(std::uint32_t));
#endif
}

void fence_streamed() {
#if PICTAVINE_SIMD_X86
  _mm_sfence();
#endif
}

}  // namespace render::simd
