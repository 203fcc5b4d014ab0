#pragma once
// Runtime choice of instruction set for the pixel loops. The build targets
// baseline x86-64 (SSE2) so the program runs on any PC. A loop written as a
// kernel body is compiled again for SSE4.1 and for AVX2, and the kernel's first
// call picks, once, the best variant the processor has and keeps it in a
// function pointer. (GCC's target_clones would do this through the ELF
// loader's ifunc, which Windows lacks; this works the same on both.) The
// variants compute the same integers, so the choice never changes a result.
//
//   PICTAVINE_SIMD_BODY void grey_body(const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
//     ...the loop...
//   }
//   constexpr simd::Kernel<grey_body> grey_pixels;  // called as grey_pixels(src, dst, n)

namespace render::simd {

enum class Level { Baseline, Sse41, Avx2 };

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)

// The best level this processor has.
inline Level detected_level() {
  static const Level level = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return Level::Avx2;
    if (__builtin_cpu_supports("sse4.1")) return Level::Sse41;
    return Level::Baseline;
  }();
  return level;
}

// The body is inlined into each variant, so its loop is compiled for that set.
#define PICTAVINE_SIMD_BODY [[gnu::always_inline]] inline

template <auto Body>
struct Kernel;

template <class R, class... A, R (*Body)(A...)>
struct Kernel<Body> {
  using Function = R (*)(A...);

  R operator()(A... a) const { return chosen()(a...); }

  [[gnu::target("avx2")]] static R avx2(A... a) { return Body(a...); }
  [[gnu::target("sse4.1")]] static R sse41(A... a) { return Body(a...); }
  static R baseline(A... a) { return Body(a...); }

  // The variant for this processor, chosen at the first call.
  static Function chosen() {
    static const Function f = [] {
      switch (detected_level()) {
        case Level::Avx2:
          return &avx2;
        case Level::Sse41:
          return &sse41;
        case Level::Baseline:
          break;
      }
      return &baseline;
    }();
    return f;
  }
};

#else

inline Level detected_level() { return Level::Baseline; }

#define PICTAVINE_SIMD_BODY inline

template <auto Body>
struct Kernel;

template <class R, class... A, R (*Body)(A...)>
struct Kernel<Body> {
  R operator()(A... a) const { return Body(a...); }
};

#endif

}  // namespace render::simd

// The older mark, put before a function: the same three variants through
// target_clones where the ELF loader picks them, and baseline code elsewhere
// (Windows). New loops use Kernel, which dispatches on both.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__) && !defined(__clang__)
#define PICTAVINE_SIMD_CLONES __attribute__((target_clones("avx2", "sse4.1", "default")))
#else
#define PICTAVINE_SIMD_CLONES
#endif
