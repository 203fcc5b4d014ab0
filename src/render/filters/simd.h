#pragma once
// Run-time choice of instruction set for the pixel loops. The build targets
// baseline x86-64 (SSE2) so the program runs on any PC. A kernel is written
// once, marked PICTAVINE_KERNEL, and called as simd::run<kernel>(args...):
// that compiles it a second and third time for SSE4.1 and AVX2 and calls the
// best copy the processor has, looked up in a table. No loader support
// (ifunc) is needed, so the same code serves ELF and Windows builds; on other
// processors and compilers only the plain copy exists. Processors with
// AVX-512 run the AVX2 copy of such a kernel; the few kernels written for
// AVX-512 by hand check for that level themselves.
//
// The copies differ only in the instructions chosen: no fused multiply-add is
// enabled, so float arithmetic rounds the same way and every copy computes
// the same pixels (tests compare them at every level).

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace render::simd {

enum class Level : int { kBaseline = 0, kSse41 = 1, kAvx2 = 2, kAvx512 = 3 };
inline constexpr int kLevelCount = 4;

// The best level this processor runs (asked once).
Level best_level();
// The level kernels run at now: the best one unless capped.
Level level();
// Caps the level (never above best_level()); tests and benchmarks compare the copies with it.
void set_level_cap(Level cap);
// The level's name, "baseline", "sse4.1", "avx2" or "avx512".
const char* level_name(Level l);

}  // namespace render::simd

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PICTAVINE_SIMD_X86 1
// Inlined into every copy, so each is compiled with its own instruction set.
#define PICTAVINE_KERNEL __attribute__((always_inline)) inline
#define PICTAVINE_TARGET(isa) __attribute__((target(isa)))
// Around code written for AVX-512: GCC 12's header starts some results from a
// deliberately undefined vector, then warns that it is used uninitialised.
#if defined(__clang__)
#define PICTAVINE_AVX512_BEGIN
#define PICTAVINE_AVX512_END
#else
#define PICTAVINE_AVX512_BEGIN                                                         \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"") \
      _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define PICTAVINE_AVX512_END _Pragma("GCC diagnostic pop")
#endif
#else
#define PICTAVINE_SIMD_X86 0
#define PICTAVINE_KERNEL inline
#define PICTAVINE_TARGET(isa)
#endif

namespace render::simd {

// ---- Writing large pictures ----

// Copies n pixel words to `dst` past the caches, for a writer that fills a
// picture far larger than them: the lines are written whole, never read in
// first, and keep no cache space from the pixels that are used next. Other
// threads see them once fence_streamed() has run on this one.
void stream_words(std::uint32_t* dst, const std::uint32_t* src, std::size_t n);
// Orders this thread's streamed writes before its later writes.
void fence_streamed();

// A kernel writing a picture of this many bytes or more cannot keep it in the
// caches anyway, so it streams its stores: no line is read in before it is
// written. A kernel whose loop is long enough that the processor alone does
// not read far enough ahead asks for its source this many pixels ahead.
inline constexpr std::size_t kStreamBytes = 8u << 20;
inline constexpr std::size_t kPrefetchPixels = 1024;

// The words before `dst`'s first `align`-byte boundary (at most n): those
// a kernel writes one by one before its streamed stores of that width.
inline std::size_t words_to_boundary(const std::uint32_t* dst, std::size_t n, std::size_t align) {
  return std::min(n, (align - reinterpret_cast<std::uintptr_t>(dst) % align) % align / sizeof(std::uint32_t));
}

template <auto Kernel>
struct Copies;

// One copy of a kernel per level, and the call that picks one.
template <typename... A, void (*Kernel)(A...)>
struct Copies<Kernel> {
  static void baseline(A... a) { Kernel(a...); }
#if PICTAVINE_SIMD_X86
  PICTAVINE_TARGET("sse4.1") static void sse41(A... a) { Kernel(a...); }
  PICTAVINE_TARGET("avx2") static void avx2(A... a) { Kernel(a...); }
  static constexpr void (*kTable[kLevelCount])(A...) = {baseline, sse41, avx2, avx2};
#else
  static constexpr void (*kTable[kLevelCount])(A...) = {baseline, baseline, baseline, baseline};
#endif
  static void call(A... a) { kTable[static_cast<int>(level())](a...); }
};

// Runs `Kernel` (a PICTAVINE_KERNEL function returning void) at the current level.
template <auto Kernel, typename... Args>
inline void run(Args&&... args) {
  Copies<Kernel>::call(static_cast<Args&&>(args)...);
}

}  // namespace render::simd
