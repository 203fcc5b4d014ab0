// Hue rotation = rotation of the (U, V) chroma plane of BT.601 YUV about the grey
// axis: M = T^-1 R(angle) T, applied as a 3x3 matrix in 14-bit fixed point.
#include "render/filters/hue.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "render/filters/output.h"
#include "render/filters/simd.h"
#include "render/parallel.h"

#if PICTAVINE_SIMD_X86
#include <immintrin.h>
#endif

namespace render::filters {

namespace {

constexpr int kShift = 14;
constexpr std::int32_t kOne = 1 << kShift;

// BT.601 luma weights and the chroma scales of U = 0.492 (B - Y), V = 0.877 (R - Y).
constexpr double kWr = 0.299, kWg = 0.587, kWb = 0.114;
constexpr double kUs = 0.492, kVs = 0.877;

struct Rgb {
  double r, g, b;
};

// The exact rotation of one colour: to YUV, turn (U, V), and back.
Rgb rotate(Rgb c, double cos_a, double sin_a) {
  const double y = kWr * c.r + kWg * c.g + kWb * c.b;
  const double u = kUs * (c.b - y), v = kVs * (c.r - y);
  const double u2 = u * cos_a - v * sin_a, v2 = u * sin_a + v * cos_a;
  const double r = y + v2 / kVs, b = y + u2 / kUs;
  return {r, (y - kWr * r - kWb * b) / kWg, b};
}

// m[row][col]: output channel `row` (R, G, B) from input channel `col`, in
// 1/kOne. Each row is made to sum to exactly kOne (by adjusting its diagonal)
// so that greys map to the very same grey despite rounding.
struct Matrix {
  std::int32_t m[3][3];
};

Matrix hue_matrix(double turns) {
  const double a = 2 * std::numbers::pi * turns;
  const double ca = std::cos(a), sa = std::sin(a);
  const Rgb cols[3] = {rotate({1, 0, 0}, ca, sa), rotate({0, 1, 0}, ca, sa), rotate({0, 0, 1}, ca, sa)};
  Matrix mx{};
  for (int col = 0; col < 3; ++col) {
    const double v[3] = {cols[col].r, cols[col].g, cols[col].b};
    for (int row = 0; row < 3; ++row) mx.m[row][col] = static_cast<std::int32_t>(std::lround(v[row] * kOne));
  }
  for (int row = 0; row < 3; ++row) mx.m[row][row] += kOne - (mx.m[row][0] + mx.m[row][1] + mx.m[row][2]);
  return mx;
}

// Premultiplied channels go straight through the (linear) matrix; a result is
// clamped to 0..alpha, the range a premultiplied channel may take. Independent
// pixels and no branches: the loop vectorises.
PICTAVINE_KERNEL void turn_pixels(const Matrix& mx, const std::uint32_t* src, std::uint32_t* dst,
                                  std::size_t n) {
  const std::int32_t m00 = mx.m[0][0], m01 = mx.m[0][1], m02 = mx.m[0][2];
  const std::int32_t m10 = mx.m[1][0], m11 = mx.m[1][1], m12 = mx.m[1][2];
  const std::int32_t m20 = mx.m[2][0], m21 = mx.m[2][1], m22 = mx.m[2][2];
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = src[i];
    const std::int32_t a = static_cast<std::int32_t>(p >> 24);
    const std::int32_t r = static_cast<std::int32_t>((p >> 16) & 0xff);
    const std::int32_t g = static_cast<std::int32_t>((p >> 8) & 0xff);
    const std::int32_t b = static_cast<std::int32_t>(p & 0xff);
    const std::int32_t r2 = std::clamp((m00 * r + m01 * g + m02 * b + kOne / 2) >> kShift, 0, a);
    const std::int32_t g2 = std::clamp((m10 * r + m11 * g + m12 * b + kOne / 2) >> kShift, 0, a);
    const std::int32_t b2 = std::clamp((m20 * r + m21 * g + m22 * b + kOne / 2) >> kShift, 0, a);
    dst[i] = (p & 0xff000000u) | (static_cast<std::uint32_t>(r2) << 16) |
             (static_cast<std::uint32_t>(g2) << 8) | static_cast<std::uint32_t>(b2);
  }
}

#if PICTAVINE_SIMD_X86
// Whether every coefficient fits a 16-bit lane (all do; checked, not assumed).
bool fits_16_bits(const Matrix& mx) {
  for (const auto& row : mx.m)
    for (std::int32_t v : row)
      if (v < -32768 || v > 32767) return false;
  return true;
}

// Two 16-bit coefficients side by side in a 32-bit lane: `lo` first.
std::int32_t pair(std::int32_t lo, std::int32_t hi) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(hi) << 16) |
                                   (static_cast<std::uint32_t>(lo) & 0xffffu));
}

// Byte moves within each pixel, the same in every 16 bytes (-1 gives a zero
// byte): B, G into the low bytes of two 16-bit lanes; R into the low byte of
// the first. After packing, each 16 bytes hold R of their four pixels, then
// G, B and A: back into B, G, R, A per pixel; and each pixel's A in all four
// of its bytes.
alignas(16) constexpr std::int8_t kToBg[16] = {0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1};
alignas(16) constexpr std::int8_t kToR[16] = {2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1};
alignas(16) constexpr std::int8_t kToPixels[16] = {8, 4, 0, 12, 9, 5, 1, 13, 10, 6, 2, 14, 11, 7, 3, 15};
alignas(16) constexpr std::int8_t kToAlpha[16] = {3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15};

inline __m128i table(const std::int8_t (&t)[16]) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(t));
}

// turn_pixels in 16-bit lanes: a pixel's (B, G) and (R, 1) each make a pair
// of 16-bit lanes, so one multiply-add (pmaddwd) gives two of a row's
// products summed and a second gives the third plus the rounding half: the
// very sums of turn_pixels, so the very pixels, for eight pixels at a time.
PICTAVINE_TARGET("avx2")
void turn_pixels_avx2(const Matrix& mx, const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
  const bool stream = n * sizeof(std::uint32_t) >= simd::kStreamBytes;
  std::size_t i = stream ? simd::words_to_boundary(dst, n, 32) : 0;
  turn_pixels(mx, src, dst, i);
  __m256i bg[3], r1[3];
  for (int row = 0; row < 3; ++row) {
    bg[row] = _mm256_set1_epi32(pair(mx.m[row][2], mx.m[row][1]));
    r1[row] = _mm256_set1_epi32(pair(mx.m[row][0], kOne / 2));
  }
  const __m256i to_bg = _mm256_broadcastsi128_si256(table(kToBg));
  const __m256i to_r = _mm256_broadcastsi128_si256(table(kToR));
  const __m256i to_pixels = _mm256_broadcastsi128_si256(table(kToPixels));
  const __m256i to_alpha = _mm256_broadcastsi128_si256(table(kToAlpha));
  const __m256i one = _mm256_set1_epi32(0x10000);
  for (; i + 8 <= n; i += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i pb = _mm256_shuffle_epi8(p, to_bg);
    const __m256i pr = _mm256_or_si256(_mm256_shuffle_epi8(p, to_r), one);
    __m256i c[3];
    for (int row = 0; row < 3; ++row)
      c[row] = _mm256_srai_epi32(
          _mm256_add_epi32(_mm256_madd_epi16(pb, bg[row]), _mm256_madd_epi16(pr, r1[row])), kShift);
    // The packs saturate to 0..255, the minimum with A then clamps to 0..A: the clamp of turn_pixels.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(c[0], c[1]),
                                              _mm256_packs_epi32(c[2], _mm256_srli_epi32(p, 24)));
    const __m256i q =
        _mm256_min_epu8(_mm256_shuffle_epi8(bytes, to_pixels), _mm256_shuffle_epi8(p, to_alpha));
    if (stream)
      _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + i), q);
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), q);
  }
  if (stream) _mm_sfence();  // the streamed stores are seen before anything after
  turn_pixels(mx, src + i, dst + i, n - i);
}

// turn_pixels_avx2 on sixteen pixels at a time.
PICTAVINE_AVX512_BEGIN
PICTAVINE_TARGET("avx512f,avx512bw")
void turn_pixels_avx512(const Matrix& mx, const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
  const bool stream = n * sizeof(std::uint32_t) >= simd::kStreamBytes;
  std::size_t i = stream ? simd::words_to_boundary(dst, n, 64) : 0;
  turn_pixels(mx, src, dst, i);
  __m512i bg[3], r1[3];
  for (int row = 0; row < 3; ++row) {
    bg[row] = _mm512_set1_epi32(pair(mx.m[row][2], mx.m[row][1]));
    r1[row] = _mm512_set1_epi32(pair(mx.m[row][0], kOne / 2));
  }
  const __m512i to_bg = _mm512_broadcast_i32x4(table(kToBg));
  const __m512i to_r = _mm512_broadcast_i32x4(table(kToR));
  const __m512i to_pixels = _mm512_broadcast_i32x4(table(kToPixels));
  const __m512i to_alpha = _mm512_broadcast_i32x4(table(kToAlpha));
  const __m512i one = _mm512_set1_epi32(0x10000);
  for (; i + 16 <= n; i += 16) {
    if (stream) _mm_prefetch(reinterpret_cast<const char*>(src + i + simd::kPrefetchPixels), _MM_HINT_T0);
    const __m512i p = _mm512_loadu_si512(src + i);
    const __m512i pb = _mm512_shuffle_epi8(p, to_bg);
    const __m512i pr = _mm512_or_si512(_mm512_shuffle_epi8(p, to_r), one);
    __m512i c[3];
    for (int row = 0; row < 3; ++row)
      c[row] = _mm512_srai_epi32(
          _mm512_add_epi32(_mm512_madd_epi16(pb, bg[row]), _mm512_madd_epi16(pr, r1[row])), kShift);
    const __m512i bytes = _mm512_packus_epi16(_mm512_packs_epi32(c[0], c[1]),
                                              _mm512_packs_epi32(c[2], _mm512_srli_epi32(p, 24)));
    const __m512i q =
        _mm512_min_epu8(_mm512_shuffle_epi8(bytes, to_pixels), _mm512_shuffle_epi8(p, to_alpha));
    if (stream)
      _mm512_stream_si512(reinterpret_cast<__m512i*>(dst + i), q);
    else
      _mm512_storeu_si512(dst + i, q);
  }
  if (stream) _mm_sfence();
  turn_pixels(mx, src + i, dst + i, n - i);
}
PICTAVINE_AVX512_END
#endif

// turn_pixels at the best level there is.
void turn(const Matrix& mx, const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
#if PICTAVINE_SIMD_X86
  if (simd::level() == simd::Level::kAvx512 && fits_16_bits(mx)) return turn_pixels_avx512(mx, src, dst, n);
  if (simd::level() == simd::Level::kAvx2 && fits_16_bits(mx)) return turn_pixels_avx2(mx, src, dst, n);
#endif
  simd::run<turn_pixels>(mx, src, dst, n);
}

}  // namespace

void hue_shift(Bitmap& out, const Bitmap& in, double position) {
  match_size(out, in);
  const std::size_t n = static_cast<std::size_t>(in.width()) * in.height();
  const double turns = position - std::floor(position);
  // A whole turn (and NaN) is the identity; copy instead of trusting rounding.
  if (!(turns > 0)) {
    if (&out != &in) std::copy(in.data(), in.data() + n, out.data());
    return;
  }
  turn(hue_matrix(turns), in.data(), out.data(), n);
}

}  // namespace render::filters

namespace render::filters {

void hue_shift_rect(PixelSpan out, PixelView in, IntRect rect, double position) {
  const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  const int x1 = std::min(rect.x + rect.w, std::min(in.width, out.width));
  const int y1 = std::min(rect.y + rect.h, std::min(in.height, out.height));
  if (x1 <= x0 || y1 <= y0) return;
  const double turns = position - std::floor(position);
  const auto n = static_cast<std::size_t>(x1 - x0);
  if (!(turns > 0)) {
    for (int y = y0; y < y1; ++y) std::copy_n(in.row(y) + x0, n, out.row(y) + x0);
    return;
  }
  const Matrix mx = hue_matrix(turns);
  parallel_rows(y0, y1, static_cast<long long>(n) * (y1 - y0), [&](int a, int b) {
    for (int y = a; y < b; ++y) turn(mx, in.row(y) + x0, out.row(y) + x0, n);
  });
}

}  // namespace render::filters
