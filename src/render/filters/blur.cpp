// Gaussian ~ three cascaded box blurs per axis, box widths from sigma by
// P. Kovesi, "Fast Almost-Gaussian Filtering" (DICTA 2010); each box is a
// running sum, so the cost per pixel does not depend on sigma.
#include "render/filters/blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/filters/output.h"
#include "render/filters/simd.h"
#include "render/parallel.h"

#if PICTAVINE_SIMD_X86
#include <immintrin.h>
#endif

namespace render::filters {

namespace {

// Between passes a channel is kept with 8 fractional bits (channel << 8), so
// six roundings in a row cost no visible precision. Running sums are exact
// uint32: at most 65280 * (2 * kMaxRadius + 1), which also fits an int32.
using Sample = std::uint16_t;
constexpr int kMaxRadius = 16000;

// The radii of the box passes that do something (radius 0 is the identity).
struct Boxes {
  int count = 0;
  int radius[3] = {};
};

Boxes box_radii(double sigma) {
  Boxes bx;
  if (!(sigma > 0)) return bx;
  // n boxes of widths wl and wu = wl + 2 (both odd), m of them wl, whose
  // variances add up to sigma^2 as closely as whole widths allow.
  constexpr int n = 3;
  const double s2 = std::min(sigma * sigma, 1e9);
  int wl = static_cast<int>(std::floor(std::sqrt(12 * s2 / n + 1)));
  if (wl % 2 == 0) --wl;
  const int m = std::clamp(static_cast<int>(std::lround(
                               (12 * s2 - n * double(wl) * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4))),
                           0, n);
  for (int i = 0; i < n; ++i) {
    const int r = std::min(((i < m ? wl : wl + 2) - 1) / 2, kMaxRadius);
    if (r > 0) bx.radius[bx.count++] = r;
  }
  return bx;
}

// sum / width, rounded. The float product is off by far less than half a
// step (for every radius below 58 it is the exact rounding), and the same sum
// always gives the same sample.
PICTAVINE_KERNEL Sample normalise(std::uint32_t sum, float inv_width) {
  return static_cast<Sample>(
      static_cast<std::int32_t>(static_cast<float>(static_cast<std::int32_t>(sum)) * inv_width + 0.5f));
}

inline float inverse_width(int radius) { return 1.0f / static_cast<float>(2 * radius + 1); }

// Sixteen samples at once, as GCC and clang vector types of eight 32-bit
// lanes: each copy of a kernel keeps them in the registers its instruction
// set has (two SSE registers at the baseline, one AVX2 register), and a
// running sum held in one stays in a register instead of going through
// memory at every step. The 16 samples load as eight words of two; the even
// samples are the low halves, the odd ones the high halves, so splitting and
// joining them takes a mask and a shift instead of shuffles. Vectors are
// passed by reference only, so no call's ABI depends on the instruction set.
using Words8 = std::uint32_t __attribute__((vector_size(32)));
using Sums8 = std::int32_t __attribute__((vector_size(32)));
using Floats8 = float __attribute__((vector_size(32)));
constexpr int kVector = 16;  // samples per pair of vectors

// Samples p[0..15]: the even ones into `even`, the odd ones into `odd`.
PICTAVINE_KERNEL void load16(const Sample* p, Sums8& even, Sums8& odd) {
  Words8 w;
  std::memcpy(&w, p, sizeof w);
  even = reinterpret_cast<Sums8>(w & 0xffffu);
  odd = reinterpret_cast<Sums8>(w >> 16);
}

// normalise() on sixteen sums at once, the same operations in the same order,
// stored back in sample order. A normalised sum fits 16 bits (at most 65280).
PICTAVINE_KERNEL void store16(Sample* p, const Sums8& even, const Sums8& odd, const Floats8& inv) {
  const Floats8 fe = __builtin_convertvector(even, Floats8) * inv + 0.5f;
  const Floats8 fo = __builtin_convertvector(odd, Floats8) * inv + 0.5f;
  const Words8 w = reinterpret_cast<Words8>(__builtin_convertvector(fe, Sums8)) |
                   (reinterpret_cast<Words8>(__builtin_convertvector(fo, Sums8)) << 16);
  std::memcpy(p, &w, sizeof w);
}

PICTAVINE_KERNEL void broadcast(Floats8& v, float x) { v = Floats8{} + x; }

#if PICTAVINE_SIMD_X86
PICTAVINE_AVX512_BEGIN
// Where the processor has AVX-512, vectors of sixteen 32-bit lanes: sixteen
// samples widen into one vector in order. normalise() is the same operations
// in the same order on every lane.
using Sums16 = std::int32_t __attribute__((vector_size(64)));
using Floats16 = float __attribute__((vector_size(64)));

PICTAVINE_TARGET("avx512f,avx512bw") inline void widen16(const Sample* p, Sums16& v) {
  v = reinterpret_cast<Sums16>(
      _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
}

// normalise() on sixteen sums. AVX-512 has fused multiply-adds, which the
// compiler would make of the product and the sum: normalise() rounds each
// on its own, so the product is held apart.
PICTAVINE_TARGET("avx512f,avx512bw")
inline void normalised16(const Sums16& v, const Floats16& inv, Sums16& out) {
  Floats16 f = __builtin_convertvector(v, Floats16) * inv;
  asm("" : "+v"(f));
  out = __builtin_convertvector(f + 0.5f, Sums16);
}

PICTAVINE_TARGET("avx512f,avx512bw")
inline void normalise16(Sample* p, const Sums16& v, const Floats16& inv) {
  Sums16 n;
  normalised16(v, inv, n);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtepi32_epi16(reinterpret_cast<__m512i>(n)));
}

PICTAVINE_AVX512_END
#endif

// ---- Horizontal passes ------------------------------------------------------
// A running sum along a row is a chain, one pixel after the other, so the
// horizontal passes take kGroup rows side by side: the chain then carries
// 4 * kGroup samples per step, enough to fill vector registers. A group row
// holds, per column, the 4 samples (B, G, R, A memory order) of each of the
// rows; padded, column x sits at x + r and the border columns repeat r times
// on each side. The buffers (a few hundred KB) stay in cache.

constexpr int kGroup = 4;
constexpr int kLanes = 4 * kGroup;  // samples per column of a group

// One box pass of radius r over a padded group row `in` into n columns at
// `out`. A column's 16 samples are one pair of vectors of running sums.
static_assert(kLanes == kVector, "box_row holds a column in one pair of vectors");
// The running sums of the first 2r columns, before the first column comes out.
PICTAVINE_KERNEL void start_sums(const Sample* in, int r, Sums8& even, Sums8& odd) {
  even = Sums8{}, odd = Sums8{};
  Sums8 e, o;
  for (int k = 0; k < 2 * r; ++k) {
    load16(in + kLanes * k, e, o);
    even += e, odd += o;
  }
}

PICTAVINE_KERNEL void box_row(const Sample* in, Sample* out, int n, int r) {
  Floats8 inv;
  broadcast(inv, inverse_width(r));
  Sums8 even, odd, e, o;
  start_sums(in, r, even, odd);
  const Sample* add = in + kLanes * 2 * r;
  for (int x = 0; x < n; ++x, in += kLanes, add += kLanes, out += kLanes) {
    load16(add, e, o);
    even += e, odd += o;
    store16(out, even, odd, inv);
    load16(in, e, o);
    even -= e, odd -= o;
  }
}

// box_row() for the last pass: each column's samples go straight to the rows
// they belong to, row g's four from out[g] on, instead of into a group row
// that is split afterwards.
static_assert(kGroup * 4 * sizeof(Sample) == sizeof(std::uint64_t) * 4,
              "a row's part of a column is 64 bits");
PICTAVINE_KERNEL void box_row_split(const Sample* in, Sample* const out[kGroup], int n, int r) {
  Floats8 inv;
  broadcast(inv, inverse_width(r));
  Sums8 even, odd, e, o;
  start_sums(in, r, even, odd);
  Sample *o0 = out[0], *o1 = out[1], *o2 = out[2], *o3 = out[3];
  const Sample* add = in + kLanes * 2 * r;
  for (int x = 0; x < n; ++x, in += kLanes, add += kLanes, o0 += 4, o1 += 4, o2 += 4, o3 += 4) {
    load16(add, e, o);
    even += e, odd += o;
    Sample column[kLanes];
    store16(column, even, odd, inv);
    std::memcpy(o0, column, 8);
    std::memcpy(o1, column + 4, 8);
    std::memcpy(o2, column + 8, 8);
    std::memcpy(o3, column + 12, 8);
    load16(in, e, o);
    even -= e, odd -= o;
  }
}

#if PICTAVINE_SIMD_X86
PICTAVINE_AVX512_BEGIN
// box_row() and box_row_split() with a column's 16 samples in one AVX-512
// vector, widened in order: half the operations a step.
PICTAVINE_TARGET("avx512f,avx512bw") inline void start_sums16(const Sample* in, int r, Sums16& sum) {
  sum = Sums16{};
  Sums16 s;
  for (int k = 0; k < 2 * r; ++k) {
    widen16(in + kLanes * k, s);
    sum += s;
  }
}

PICTAVINE_TARGET("avx512f,avx512bw") void box_row_avx512(const Sample* in, Sample* out, int n, int r) {
  const Floats16 inv = Floats16{} + inverse_width(r);
  Sums16 sum, s;
  start_sums16(in, r, sum);
  const Sample* add = in + kLanes * 2 * r;
  for (int x = 0; x < n; ++x, in += kLanes, add += kLanes, out += kLanes) {
    widen16(add, s);
    sum += s;
    normalise16(out, sum, inv);
    widen16(in, s);
    sum -= s;
  }
}

PICTAVINE_TARGET("avx512f,avx512bw")
void box_row_split_avx512(const Sample* in, Sample* const out[kGroup], int n, int r) {
  const Floats16 inv = Floats16{} + inverse_width(r);
  Sums16 sum, s;
  start_sums16(in, r, sum);
  Sample *o0 = out[0], *o1 = out[1], *o2 = out[2], *o3 = out[3];
  const Sample* add = in + kLanes * 2 * r;
  for (int x = 0; x < n; ++x, in += kLanes, add += kLanes, o0 += 4, o1 += 4, o2 += 4, o3 += 4) {
    widen16(add, s);
    sum += s;
    Sample column[kLanes];
    normalise16(column, sum, inv);
    std::memcpy(o0, column, 8);
    std::memcpy(o1, column + 4, 8);
    std::memcpy(o2, column + 8, 8);
    std::memcpy(o3, column + 12, 8);
    widen16(in, s);
    sum -= s;
  }
}
PICTAVINE_AVX512_END
#endif

// box_row() and box_row_split() at the best level there is.
void box_pass(const Sample* in, Sample* out, int n, int r) {
#if PICTAVINE_SIMD_X86
  if (simd::level() == simd::Level::kAvx512) return box_row_avx512(in, out, n, r);
#endif
  simd::run<box_row>(in, out, n, r);
}

void box_pass_split(const Sample* in, Sample* const out[kGroup], int n, int r) {
#if PICTAVINE_SIMD_X86
  if (simd::level() == simd::Level::kAvx512) return box_row_split_avx512(in, out, n, r);
#endif
  simd::run<box_row_split>(in, out, n, r);
}

// Fills `left` columns before and `right` columns after the n columns at
// `row` with copies of the first and the last of them.
void pad_row(Sample* row, int n, int left, int right) {
  const Sample* first = row;
  const Sample* last = row + kLanes * (n - 1);
  for (int k = 1; k <= left; ++k) std::copy(first, first + kLanes, row - kLanes * k);
  for (int k = 0; k < right; ++k) std::copy(last, last + kLanes, row + kLanes * (n + k));
}

// kGroup source rows -> their samples (channel << 8), column by column. A
// column's four pixels, one from each row, go to their samples together in
// four 64-bit lanes: the bytes spread to every other byte position in two steps.
static_assert(kGroup == 4, "unpack_rows takes a column's pixels in four lanes");
using Quads4 = std::uint64_t __attribute__((vector_size(32)));
PICTAVINE_KERNEL void unpack_rows(const std::uint32_t* const src[kGroup], Sample* group, int n) {
  const std::uint32_t *s0 = src[0], *s1 = src[1], *s2 = src[2], *s3 = src[3];
  for (int x = 0; x < n; ++x, group += kLanes) {
    Quads4 q = {s0[x], s1[x], s2[x], s3[x]};
    q = (q | q << 16) & 0x0000ffff0000ffffu;
    q = (q | q << 8) & 0x00ff00ff00ff00ffu;
    q <<= 8;
    std::memcpy(group, &q, sizeof q);
  }
}

#if PICTAVINE_SIMD_X86
// unpack_rows eight columns at a time: each row's eight pixels spread to
// samples by interleaving with zero bytes, then the rows' 64-bit pixels
// transposed into columns, instead of four pixels gathered a column at a time.
PICTAVINE_TARGET("avx2")
void unpack_rows_avx2(const std::uint32_t* const src[kGroup], Sample* group, int n) {
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= n; x += 8, group += 8 * kLanes) {
    __m256i lo[kGroup], hi[kGroup];  // row g's pixels 0, 1 | 4, 5 and 2, 3 | 6, 7
    for (int g = 0; g < kGroup; ++g) {
      const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[g] + x));
      lo[g] = _mm256_unpacklo_epi8(zero, p);
      hi[g] = _mm256_unpackhi_epi8(zero, p);
    }
    // Columns c, c + 1, c + 4 and c + 5 from the pixels (c, c + 1 | c + 4, c + 5) of the four rows.
    for (int half = 0; half < 2; ++half) {
      const __m256i* h = half == 0 ? lo : hi;
      const int c = 2 * half;
      const __m256i ab0 = _mm256_unpacklo_epi64(h[0], h[1]), cd0 = _mm256_unpacklo_epi64(h[2], h[3]);
      const __m256i ab1 = _mm256_unpackhi_epi64(h[0], h[1]), cd1 = _mm256_unpackhi_epi64(h[2], h[3]);
      __m256i* out = reinterpret_cast<__m256i*>(group + kLanes * c);
      _mm256_storeu_si256(out, _mm256_permute2x128_si256(ab0, cd0, 0x20));
      _mm256_storeu_si256(out + 4, _mm256_permute2x128_si256(ab0, cd0, 0x31));
      _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(ab1, cd1, 0x20));
      _mm256_storeu_si256(out + 5, _mm256_permute2x128_si256(ab1, cd1, 0x31));
    }
  }
  const std::uint32_t* const rest[kGroup] = {src[0] + x, src[1] + x, src[2] + x, src[3] + x};
  unpack_rows(rest, group, n - x);
}
#endif

// unpack_rows at the best level there is.
void unpack(const std::uint32_t* const src[kGroup], Sample* group, int n) {
#if PICTAVINE_SIMD_X86
  if (simd::level() >= simd::Level::kAvx2) return unpack_rows_avx2(src, group, n);
#endif
  simd::run<unpack_rows>(src, group, n);
}

// Samples -> pixel words, rounding off the fraction: (sample + 128) >> 8 for
// the four samples of a pixel at once in a 64-bit word (no carry crosses a
// sample, as a sample is at most 0xff00), then the bytes gathered back.
PICTAVINE_KERNEL void pack_row(const Sample* in, std::uint32_t* dst, int n) {
  for (int x = 0; x < n; ++x) {
    std::uint64_t q;
    std::memcpy(&q, in + 4 * x, sizeof q);
    q = ((q + 0x0080008000800080u) >> 8) & 0x00ff00ff00ff00ffu;
    q = (q | q >> 8) & 0x0000ffff0000ffffu;
    dst[x] = static_cast<std::uint32_t>(q | q >> 16);
  }
}

// The horizontal passes for output columns x0..x1-1 of a picture `width`
// wide. Each pass is computed only where the next one reads it: pass i
// covers the columns of pass i+1 widened by pass i+1's radius, cut to the
// picture. Past the picture's border the border column repeats, as at every
// pass of a whole row, so the columns come out as a whole row would have them.
class RowBlur {
 public:
  RowBlur(int width, const Boxes& bx, int x0, int x1) : m_boxes(bx) {
    int lo = x0, hi = x1;
    std::size_t most = 0;
    for (int i = bx.count - 1; i >= 0; --i) {
      m_lo[i] = lo, m_hi[i] = hi;
      const int r = bx.radius[i];
      most = std::max(most, static_cast<std::size_t>(hi - lo + 2 * r));
      lo = std::max(0, lo - r), hi = std::min(width, hi + r);
    }
    m_src_lo = lo, m_src_hi = hi;
    m_a.resize(kLanes * most);
    m_b.resize(m_a.size());
  }

  // The source columns the passes read.
  int first_column() const { return m_src_lo; }
  int columns() const { return m_src_hi - m_src_lo; }

  // All horizontal passes of kGroup source rows (each starting at
  // first_column()); out[g] receives row g (x1 - x0 pixels of 4 samples).
  void run(const std::uint32_t* const src[kGroup], Sample* const out[kGroup]) {
    Sample* a = m_a.data();
    Sample* b = m_b.data();
    // Pass i reads columns m_lo[i] - r .. m_hi[i] + r - 1 from buffer column 0 on.
    unpack(src, a + kLanes * offset(0, m_src_lo), m_src_hi - m_src_lo);
    pad(a, 0, m_src_lo, m_src_hi);
    for (int i = 0; i + 1 < m_boxes.count; ++i) {
      box_pass(a, b + kLanes * offset(i + 1, m_lo[i]), m_hi[i] - m_lo[i], m_boxes.radius[i]);
      pad(b, i + 1, m_lo[i], m_hi[i]);
      std::swap(a, b);
    }
    const int last = m_boxes.count - 1;
    box_pass_split(a, out, m_hi[last] - m_lo[last], m_boxes.radius[last]);
  }

 private:
  // Where column c sits in the input buffer of pass i.
  int offset(int i, int c) const { return c - (m_lo[i] - m_boxes.radius[i]); }
  // Pads the columns lo..hi-1, in place in the input buffer of pass i, out to its full reach.
  void pad(Sample* buf, int i, int lo, int hi) {
    const int r = m_boxes.radius[i];
    pad_row(buf + kLanes * offset(i, lo), hi - lo, offset(i, lo), (m_hi[i] + r) - hi);
  }

  Boxes m_boxes;
  int m_lo[3] = {}, m_hi[3] = {};
  int m_src_lo = 0, m_src_hi = 0;
  std::vector<Sample> m_a, m_b;
};

// ---- Vertical passes ---------------------------------------------------------
// A vertical box pass keeps a whole row of running sums and moves down one row
// at a time: add the row entering the window, subtract the row leaving it. All
// memory access is along rows, and the inner loop runs over every sample of a
// row, so it vectorises. Its input rows live in a ring: the window, the row
// about to leave it, and the rows a group delivers ahead.

// The sums of a row are kept as the vectors hold them: for each 16 lanes,
// the sums of the even lanes, then those of the odd ones; a last part of
// fewer than 16 lanes is kept in order.

// The first output row: the whole window summed afresh.
PICTAVINE_KERNEL void column_sum(std::uint32_t* acc, const Sample* row, std::size_t lanes) {
  std::size_t l = 0;
  for (; l + kVector <= lanes; l += kVector) {
    Sums8 even, odd, e, o;
    std::memcpy(&even, acc + l, sizeof even);
    std::memcpy(&odd, acc + l + 8, sizeof odd);
    load16(row + l, e, o);
    even += e, odd += o;
    std::memcpy(acc + l, &even, sizeof even);
    std::memcpy(acc + l + 8, &odd, sizeof odd);
  }
  for (; l < lanes; ++l) acc[l] += row[l];
}

// Every later row: one row in, one row out.
PICTAVINE_KERNEL void column_step(std::uint32_t* acc, const Sample* add, const Sample* sub, Sample* out,
                                  std::size_t lanes, float inv) {
  Floats8 inv8;
  broadcast(inv8, inv);
  std::size_t l = 0;
  for (; l + kVector <= lanes; l += kVector) {
    Sums8 even, odd, e, o;
    std::memcpy(&even, acc + l, sizeof even);
    std::memcpy(&odd, acc + l + 8, sizeof odd);
    load16(add + l, e, o);
    even += e, odd += o;
    load16(sub + l, e, o);
    even -= e, odd -= o;
    std::memcpy(acc + l, &even, sizeof even);
    std::memcpy(acc + l + 8, &odd, sizeof odd);
    store16(out + l, even, odd, inv8);
  }
  for (; l < lanes; ++l) {
    const std::uint32_t s = acc[l] + add[l] - sub[l];
    acc[l] = s;
    out[l] = normalise(s, inv);
  }
}

#if PICTAVINE_SIMD_X86
PICTAVINE_AVX512_BEGIN
// column_sum() and column_step() with sixteen samples in one AVX-512 vector,
// in order, as the row passes hold them; the sums too are kept in order. The
// fewer than sixteen lanes left at a row's end go through the one-by-one
// steps, which keep them in order as well.
PICTAVINE_TARGET("avx512f,avx512bw")
void column_sum_avx512(std::uint32_t* acc, const Sample* row, std::size_t lanes) {
  std::size_t l = 0;
  for (; l + kVector <= lanes; l += kVector) {
    Sums16 sum, s;
    std::memcpy(&sum, acc + l, sizeof sum);
    widen16(row + l, s);
    sum += s;
    std::memcpy(acc + l, &sum, sizeof sum);
  }
  column_sum(acc + l, row + l, lanes - l);
}

PICTAVINE_TARGET("avx512f,avx512bw")
void column_step_avx512(std::uint32_t* acc, const Sample* add, const Sample* sub, Sample* out,
                        std::size_t lanes, float inv) {
  const Floats16 inv16 = Floats16{} + inv;
  std::size_t l = 0;
  for (; l + kVector <= lanes; l += kVector) {
    Sums16 sum, s;
    std::memcpy(&sum, acc + l, sizeof sum);
    widen16(add + l, s);
    sum += s;
    widen16(sub + l, s);
    sum -= s;
    std::memcpy(acc + l, &sum, sizeof sum);
    normalise16(out + l, sum, inv16);
  }
  // The rest through the AVX2 copy: inlined here, its product and sum would be fused.
  simd::run<column_step>(acc + l, add + l, sub + l, out + l, lanes - l, inv);
}
PICTAVINE_AVX512_END
#endif

// column_sum() and column_step() at the best level there is.
void sum_rows(std::uint32_t* acc, const Sample* row, std::size_t lanes) {
#if PICTAVINE_SIMD_X86
  if (simd::level() == simd::Level::kAvx512) return column_sum_avx512(acc, row, lanes);
#endif
  simd::run<column_sum>(acc, row, lanes);
}

void step_rows(std::uint32_t* acc, const Sample* add, const Sample* sub, Sample* out, std::size_t lanes,
               float inv) {
#if PICTAVINE_SIMD_X86
  if (simd::level() == simd::Level::kAvx512) return column_step_avx512(acc, add, sub, out, lanes, inv);
#endif
  simd::run<column_step>(acc, add, sub, out, lanes, inv);
}

class ColumnBox {
 public:
  // Produces output rows first..last of a picture `height` rows tall; expects
  // input rows in order starting at max(0, first - radius), up to `ahead`
  // rows before they are needed.
  ColumnBox(int radius, std::size_t lanes, int height, int first, int last, int ahead)
      : m_radius(radius),
        m_height(height),
        m_first(first),
        m_last(last),
        m_next(first),
        m_rows(2 * radius + 2 + ahead),
        m_lanes(lanes),
        m_inv(inverse_width(radius)),
        m_ring(lanes * m_rows),
        m_acc(lanes) {}

  // Where input row `row` goes.
  Sample* slot(int row) { return m_ring.data() + static_cast<std::size_t>(row % m_rows) * m_lanes; }
  // Whether the next output row is complete once input rows up to `newest` are in.
  bool ready(int newest) const {
    return m_next <= m_last && std::min(m_next + m_radius, m_height - 1) <= newest;
  }
  int next_row() const { return m_next; }

  // Writes the next output row to `out` and moves on.
  void emit(Sample* out) {
    const int j = m_next++;
    const int r = m_radius;
    if (j == m_first) {
      std::fill(m_acc.begin(), m_acc.end(), 0u);
      for (int i = j - r; i <= j + r; ++i)
        sum_rows(m_acc.data(), slot(std::clamp(i, 0, m_height - 1)), m_lanes);
      // Nothing enters or leaves: step with the same row in and out.
      step_rows(m_acc.data(), slot(j), slot(j), out, m_lanes, m_inv);
      return;
    }
    step_rows(m_acc.data(), slot(std::min(j + r, m_height - 1)), slot(std::max(j - r - 1, 0)), out, m_lanes,
              m_inv);
  }

 private:
  int m_radius, m_height, m_first, m_last, m_next, m_rows;
  std::size_t m_lanes;
  float m_inv;
  std::vector<Sample> m_ring;
  std::vector<std::uint32_t> m_acc;
};

// Output rows y0..y1-1, columns x0..x1-1. The vertical running sums are
// started afresh at y0 (reading the rows above it that they need), the
// horizontal ones at the columns the passes need (RowBlur), and sums are
// exact, so a part comes out the same however the picture is split.
class Band {
 public:
  Band(PixelSpan out, PixelView in, const Boxes& bx, IntRect part)
      : m_out(out),
        m_in(in),
        m_rows(in.width, bx, part.x, part.x + part.w),
        m_x0(part.x),
        m_tmp(4 * static_cast<std::size_t>(part.w)),
        m_spare(m_tmp.size()),
        m_packed(static_cast<std::size_t>(part.w)) {
    const std::size_t lanes = m_tmp.size();
    const int height = in.height;
    int lo = part.y, hi = part.y + part.h - 1;
    // From the last pass back to the first: the rows each one must produce.
    m_stages.reserve(bx.count);
    for (int i = bx.count - 1; i >= 0; --i) {
      const int r = bx.radius[i];
      m_stages.emplace(m_stages.begin(), r, lanes, height, lo, hi, i == 0 ? kGroup - 1 : 0);
      lo = std::max(0, lo - r);
      hi = std::min(height - 1, hi + r);
    }
    m_src_first = lo;
    m_src_last = hi;
  }

  void run() {
    const int from = m_rows.first_column();
    for (int y = m_src_first; y <= m_src_last; y += kGroup) {
      // The last group may run past the rows needed: it repeats the last row
      // into a spare buffer.
      const std::uint32_t* src[kGroup];
      Sample* dst[kGroup];
      for (int g = 0; g < kGroup; ++g) {
        const bool real = y + g <= m_src_last;
        src[g] = m_in.row(real ? y + g : m_src_last) + from;
        dst[g] = real ? m_stages[0].slot(y + g) : m_spare.data();
      }
      m_rows.run(src, dst);
      for (int g = 0; g < kGroup && y + g <= m_src_last; ++g) feed(0, y + g);
    }
    simd::fence_streamed();  // before the thread reports the piece done
  }

 private:
  // Input row `row` of vertical pass k is in place: emit what it completes.
  void feed(std::size_t k, int row) {
    ColumnBox& s = m_stages[k];
    while (s.ready(row)) {
      const int j = s.next_row();
      if (k + 1 < m_stages.size()) {
        s.emit(m_stages[k + 1].slot(j));
        feed(k + 1, j);
      } else {
        s.emit(m_tmp.data());
        // Packed in cache, then streamed out: the output is written once
        // without being read in first.
        const int n = static_cast<int>(m_tmp.size() / 4);
        simd::run<pack_row>(m_tmp.data(), m_packed.data(), n);
        simd::stream_words(m_out.row(j) + m_x0, m_packed.data(), static_cast<std::size_t>(n));
      }
    }
  }

  PixelSpan m_out;
  PixelView m_in;
  RowBlur m_rows;
  int m_x0;
  std::vector<ColumnBox> m_stages;
  std::vector<Sample> m_tmp, m_spare;
  std::vector<std::uint32_t> m_packed;  // one output row of the part, before it is streamed out
  int m_src_first = 0, m_src_last = -1;
};

// Columns per piece at most: the work buffers of a piece grow with its width
// (the vertical passes keep a window of rows), so wide parts go in strips.
constexpr int kStripColumns = 2048;
// Rows and columns per piece at least, where a part is cut up for threads.
constexpr int kMinPieceSide = 32;

// Blurs `part` in pieces, bands of rows times strips of columns, spread over
// the threads. Every piece also reads the blur's reach around it, so the cut
// is the one whose largest piece costs least with its reach.
void blur_pieces(PixelSpan out, PixelView in, const Boxes& bx, IntRect part, int threads) {
  int reach = 0;
  for (int i = 0; i < bx.count; ++i) reach += bx.radius[i];
  const int workers = threads <= 0 ? available_threads() : threads;
  const int min_strips = (part.w + kStripColumns - 1) / kStripColumns;
  int bands = 1, strips = min_strips;
  double best = -1;
  for (int t = min_strips; t <= std::max(min_strips, workers); ++t) {
    if (t > min_strips && part.w / t < kMinPieceSide) break;
    const int b = std::clamp(workers / t, 1, std::max(1, part.h / kMinPieceSide));
    // Rounds of pieces the threads go through, times the cost of one piece.
    const double rounds = std::ceil(double(b) * t / workers);
    const double cost = rounds * (double(part.h) / b + 2 * reach) * (double(part.w) / t + 2 * reach);
    if (best < 0 || cost < best) best = cost, bands = b, strips = t;
  }
  auto edge = [](int start, int size, int k, int n) {
    return start + static_cast<int>(static_cast<long long>(size) * k / n);
  };
  parallel_for(bands * strips, threads, [&](int k) {
    const int b = k / strips, t = k % strips;
    const int x0 = edge(part.x, part.w, t, strips), x1 = edge(part.x, part.w, t + 1, strips);
    const int y0 = edge(part.y, part.h, b, bands), y1 = edge(part.y, part.h, b + 1, bands);
    Band(out, in, bx, {x0, y0, x1 - x0, y1 - y0}).run();
  });
}

}  // namespace

double blur_sigma(int width, int height, double value) {
  const double v = std::isnan(value) ? 1000.0 : std::clamp(value, 100.0, 1000.0);
  return std::max({width, height, 0}) / v;
}

void blur(Bitmap& out, const Bitmap& in, double value, int threads) {
  if (&out == &in) {
    const Bitmap copy = in;
    return blur(out, copy, value, threads);
  }
  match_size(out, in);
  if (in.empty()) return;
  blur_rect(out, in, in.rect(), value, threads);
}

void blur_rect(PixelSpan out, PixelView in, IntRect rect, double value, int threads) {
  const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  const int x1 = std::min(rect.x + rect.w, in.width), y1 = std::min(rect.y + rect.h, in.height);
  if (x1 <= x0 || y1 <= y0 || out.width != in.width || out.height != in.height) return;
  const IntRect part{x0, y0, x1 - x0, y1 - y0};
  const Boxes bx = box_radii(blur_sigma(in.width, in.height, value));
  if (bx.count == 0) {
    for (int y = y0; y < y1; ++y) std::copy(in.row(y) + x0, in.row(y) + x1, out.row(y) + x0);
    return;
  }
  blur_pieces(out, in, bx, part, threads);
}

}  // namespace render::filters
