#include "render/painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "render/filters/simd.h"
#include "render/parallel.h"

#if PICTAVINE_SIMD_X86
#include <immintrin.h>
#endif

namespace render {

namespace {

// ---- Pixel arithmetic -------------------------------------------------------
// Pixels are handled as two 16-bit lanes per word (red and blue in one, alpha
// and green in the other) so every channel product fits without crossing lanes.

constexpr std::uint32_t kLaneMask = 0x00FF00FFu;

// Each lane times a (0..255) divided by 255, rounded exactly.
PICTAVINE_KERNEL std::uint32_t lanes_mul255(std::uint32_t lanes, std::uint32_t a) {
  std::uint32_t t = lanes * a + 0x00800080u;
  return ((t + ((t >> 8) & kLaneMask)) >> 8) & kLaneMask;
}

// A premultiplied pixel scaled by an opacity of 0..255.
PICTAVINE_KERNEL std::uint32_t scale_pixel(std::uint32_t px, std::uint32_t a) {
  return lanes_mul255(px & kLaneMask, a) | (lanes_mul255((px >> 8) & kLaneMask, a) << 8);
}

// Premultiplied "over": the source plus what the source lets through.
PICTAVINE_KERNEL std::uint32_t over(std::uint32_t src, std::uint32_t dst) {
  std::uint32_t through = 255u - (src >> 24);
  return src + scale_pixel(dst, through);
}

std::uint8_t opacity_byte(double alpha) {
  if (!(alpha > 0)) return 0;  // also catches NaN
  if (alpha >= 1) return 255;
  return static_cast<std::uint8_t>(std::lround(alpha * 255.0));
}

// Blends `n` source pixels over `dst`; a run that is fully opaque is a copy.
PICTAVINE_KERNEL void blend_run(std::uint32_t* dst, const std::uint32_t* src, int n) {
  std::uint32_t all = 0xFF000000u;
  for (int k = 0; k < n; ++k) all &= src[k];
  if (all == 0xFF000000u) {
    std::memcpy(dst, src, sizeof(std::uint32_t) * n);
    return;
  }
  for (int k = 0; k < n; ++k) dst[k] = over(src[k], dst[k]);
}

// Blends one constant premultiplied colour over a run.
void fill_run(std::uint32_t* dst, std::uint32_t colour, int n) {
  if ((colour >> 24) == 255) {
    std::fill(dst, dst + n, colour);
    return;
  }
  if (colour == 0) return;
  for (int k = 0; k < n; ++k) dst[k] = over(colour, dst[k]);
}

// ---- Sampling ----------------------------------------------------------------

// The source rectangle as the samplers see it: base is its top-left pixel.
struct Source {
  const std::uint32_t* base = nullptr;
  int stride = 0;
  int w = 0, h = 0;
};

// Pixels are produced in chunks small enough to stay in L1 and stored in plain
// arrays, so that the coordinate and the arithmetic loops vectorise and only
// the four-pixel fetch is scalar.
constexpr int kChunk = 256;

struct Chunk {
  float u[kChunk], v[kChunk];  // sample positions, pixel centres at integers
  std::int32_t idx[kChunk], fx[kChunk], fy[kChunk];
  std::uint32_t p00[kChunk], p01[kChunk], p10[kChunk], p11[kChunk];
  std::uint32_t out[kChunk];
};

// Where the samples of one chunk lie: k = 0..n-1 steps along a row from
// (u0, v0), divided by e0 + k de when the map is projective. A chunk may
// start `k0` steps into a run whose first pixel (u0, v0) names, so that a
// part of the run is sampled exactly as the whole run would sample it.
struct ChunkMap {
  float u0, du, v0, dv;
  float e0, de;
  bool affine;
  int k0 = 0;
};

// Where each sample of a chunk falls: its top-left neighbour and its weights.
PICTAVINE_KERNEL void sample_positions(Chunk& c, const ChunkMap& cm, int n, const Source& s) {
  if (cm.affine) {
    for (int k = 0; k < n; ++k) {
      c.u[k] = cm.u0 + static_cast<float>(k + cm.k0) * cm.du;
      c.v[k] = cm.v0 + static_cast<float>(k + cm.k0) * cm.dv;
    }
  } else {
    for (int k = 0; k < n; ++k) {
      const float kf = static_cast<float>(k + cm.k0);
      const float inv = 1.0f / (cm.e0 + kf * cm.de);
      c.u[k] = (cm.u0 + kf * cm.du) * inv - 0.5f;
      c.v[k] = (cm.v0 + kf * cm.dv) * inv - 0.5f;
    }
  }
  const float umax = static_cast<float>(s.w - 1), vmax = static_cast<float>(s.h - 1);
  // The left/top neighbour stops one short of the edge so that the right/bottom
  // one stays inside; a sample on the last column then takes full weight from it.
  const std::int32_t x0max = std::max(s.w - 2, 0), y0max = std::max(s.h - 2, 0);
  const std::int32_t stride = s.stride;
  for (int k = 0; k < n; ++k) {
    float u = std::min(std::max(c.u[k], 0.0f), umax);
    float v = std::min(std::max(c.v[k], 0.0f), vmax);
    // Weights are in 1/256 pixel, rounded to nearest, so coordinates a hair
    // off an exact pixel centre still reproduce the pixel exactly.
    std::int32_t iu = static_cast<std::int32_t>(u * 256.0f + 0.5f);
    std::int32_t iv = static_cast<std::int32_t>(v * 256.0f + 0.5f);
    std::int32_t x0 = std::min(iu >> 8, x0max), y0 = std::min(iv >> 8, y0max);
    c.fx[k] = iu - (x0 << 8);
    c.fy[k] = iv - (y0 << 8);
    c.idx[k] = y0 * stride + x0;
  }
}

// Samples from..n-1 of a chunk: the four neighbours weighted, per channel
// (a gx + b fx) >> 8 across, then the same down. Every step fits 16 bits.
PICTAVINE_KERNEL void bilinear(Chunk& c, int from, int n, const Source& s) {
  const int dx = s.w > 1 ? 1 : 0, dy = s.h > 1 ? s.stride : 0;
  for (int k = from; k < n; ++k) {
    const std::uint32_t* p = s.base + c.idx[k];
    c.p00[k] = p[0];
    c.p01[k] = p[dx];
    c.p10[k] = p[dy];
    c.p11[k] = p[dy + dx];
  }
  for (int k = from; k < n; ++k) {
    std::uint32_t fx = static_cast<std::uint32_t>(c.fx[k]), gx = 256u - fx;
    std::uint32_t fy = static_cast<std::uint32_t>(c.fy[k]), gy = 256u - fy;
    std::uint32_t a = c.p00[k], b = c.p01[k], d = c.p10[k], e = c.p11[k];
    std::uint32_t top_rb = (((a & kLaneMask) * gx + (b & kLaneMask) * fx) >> 8) & kLaneMask;
    std::uint32_t top_ag = ((((a >> 8) & kLaneMask) * gx + ((b >> 8) & kLaneMask) * fx) >> 8) & kLaneMask;
    std::uint32_t bot_rb = (((d & kLaneMask) * gx + (e & kLaneMask) * fx) >> 8) & kLaneMask;
    std::uint32_t bot_ag = ((((d >> 8) & kLaneMask) * gx + ((e >> 8) & kLaneMask) * fx) >> 8) & kLaneMask;
    std::uint32_t rb = ((top_rb * gy + bot_rb * fy) >> 8) & kLaneMask;
    std::uint32_t ag = ((top_ag * gy + bot_ag * fy) >> 8) & kLaneMask;
    c.out[k] = rb | (ag << 8);
  }
}

// The chunk's samples from..n-1 scaled by opacity and blended over `dst`.
PICTAVINE_KERNEL void finish_chunk(Chunk& c, int n, std::uint8_t opacity, std::uint32_t* dst, int from = 0) {
  if (opacity != 255)
    for (int k = from; k < n; ++k) c.out[k] = scale_pixel(c.out[k], opacity);
  blend_run(dst + from, c.out + from, n - from);
}

// Bilinear samples along a chunk (clamped to the source), scaled by opacity,
// blended over `dst`. One kernel, compiled per instruction set (simd.h).
PICTAVINE_KERNEL void sample_and_blend(Chunk& c, const ChunkMap& cm, int n, const Source& s,
                                       std::uint8_t opacity, std::uint32_t* dst) {
  sample_positions(c, cm, n, s);
  bilinear(c, 0, n, s);
  finish_chunk(c, n, opacity, dst);
}

#if PICTAVINE_SIMD_X86
// Each of eight pixels' weights in all four of its 16-bit channel lanes, as
// unpacking lays the pixels out: the low half of each 128-bit lane, then the high.
PICTAVINE_TARGET("avx2") inline void spread_weights(__m256i w, __m256i& lo, __m256i& hi) {
  const __m256i pair = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
  lo = _mm256_unpacklo_epi32(pair, pair);
  hi = _mm256_unpackhi_epi32(pair, pair);
}

// Two neighbouring pixels as one word.
inline long long load64(const std::uint32_t* p) {
  long long v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Every 16-bit lane times its weight (0..255) over 255, rounded as lanes_mul255().
PICTAVINE_TARGET("avx2") inline __m256i mul255_16(__m256i c, __m256i w) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(c, w), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Each of eight pixels' alpha in all four of its 16-bit lanes, low and high halves as unpacked.
PICTAVINE_TARGET("avx2") inline void spread_alpha(__m256i px, __m256i& lo, __m256i& hi) {
  spread_weights(_mm256_srli_epi32(px, 24), lo, hi);
}

// Eight premultiplied pixels scaled by opacity and blended "over" dst, as
// scale_pixel() and over() do it; fully opaque ones are stored as they are.
PICTAVINE_TARGET("avx2") inline void blend8(std::uint32_t* dst, __m256i src, std::uint8_t opacity) {
  const __m256i zero = _mm256_setzero_si256();
  if (opacity != 255) {
    const __m256i o = _mm256_set1_epi16(opacity);
    src = _mm256_packus_epi16(mul255_16(_mm256_unpacklo_epi8(src, zero), o),
                              mul255_16(_mm256_unpackhi_epi8(src, zero), o));
  }
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(src, opaque), opaque)) == -1) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), src);
    return;
  }
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
  __m256i a_lo, a_hi;
  spread_alpha(src, a_lo, a_hi);
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i through =
      _mm256_packus_epi16(mul255_16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, a_lo)),
                          mul255_16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, a_hi)));
  // Premultiplied channels never pass 255 together: the bytes add without carry.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_add_epi8(src, through));
}

// Four samples' left and right neighbours in `row`, a pair to each 64 bits.
PICTAVINE_TARGET("avx2") inline __m256 neighbour_pairs(const std::uint32_t* row, const std::int32_t* idx) {
  return _mm256_castsi256_ps(_mm256_setr_epi64x(load64(row + idx[0]), load64(row + idx[1]),
                                                load64(row + idx[2]), load64(row + idx[3])));
}

// (a wa + b wb) >> 8 in every 16-bit lane.
PICTAVINE_TARGET("avx2") inline __m256i mix(__m256i a, __m256i b, __m256i wa, __m256i wb) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, wa), _mm256_mullo_epi16(b, wb)), 8);
}

// The same with the neighbours fetched by gathers and weighted in 16-bit
// lanes, eight samples at a time: what the compiler does not find by itself.
// The arithmetic is bilinear()'s, step for step.
PICTAVINE_TARGET("avx2")
void sample_and_blend_avx2(Chunk& c, const ChunkMap& cm, int n, const Source& s, std::uint8_t opacity,
                           std::uint32_t* dst) {
  sample_positions(c, cm, n, s);
  // A sample's left and right neighbours are one 64-bit fetch, so four
  // gathers of four fetch eight samples. A source one pixel wide or tall has
  // no such neighbour: it goes the plain way.
  int k = 0;
  if (s.w > 1 && s.h > 1) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(256);
    // Splitting the pairs leaves the samples in the order 0 1 4 5 2 3 6 7;
    // the weights take the same order, and the result is put back at the end.
    constexpr int kOrder = _MM_SHUFFLE(3, 1, 2, 0);
    for (; k + 8 <= n; k += 8) {
      const std::int32_t* ix = c.idx + k;
      const __m256 t0 = neighbour_pairs(s.base, ix), t1 = neighbour_pairs(s.base, ix + 4);
      const __m256 b0 = neighbour_pairs(s.base + s.stride, ix),
                   b1 = neighbour_pairs(s.base + s.stride, ix + 4);
      const __m256i p00 = _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m256i p01 = _mm256_castps_si256(_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m256i p10 = _mm256_castps_si256(_mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m256i p11 = _mm256_castps_si256(_mm256_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1)));
      __m256i fx_lo, fx_hi, fy_lo, fy_hi;
      spread_weights(
          _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.fx + k)), kOrder),
          fx_lo, fx_hi);
      spread_weights(
          _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.fy + k)), kOrder),
          fy_lo, fy_hi);
      const __m256i gx_lo = _mm256_sub_epi16(full, fx_lo), gx_hi = _mm256_sub_epi16(full, fx_hi);
      const __m256i gy_lo = _mm256_sub_epi16(full, fy_lo), gy_hi = _mm256_sub_epi16(full, fy_hi);
      const __m256i top_lo =
          mix(_mm256_unpacklo_epi8(p00, zero), _mm256_unpacklo_epi8(p01, zero), gx_lo, fx_lo);
      const __m256i top_hi =
          mix(_mm256_unpackhi_epi8(p00, zero), _mm256_unpackhi_epi8(p01, zero), gx_hi, fx_hi);
      const __m256i bot_lo =
          mix(_mm256_unpacklo_epi8(p10, zero), _mm256_unpacklo_epi8(p11, zero), gx_lo, fx_lo);
      const __m256i bot_hi =
          mix(_mm256_unpackhi_epi8(p10, zero), _mm256_unpackhi_epi8(p11, zero), gx_hi, fx_hi);
      const __m256i out =
          _mm256_packus_epi16(mix(top_lo, bot_lo, gy_lo, fy_lo), mix(top_hi, bot_hi, gy_hi, fy_hi));
      blend8(dst + k, _mm256_permute4x64_epi64(out, kOrder), opacity);
    }
  }
  bilinear(c, k, n, s);
  finish_chunk(c, n, opacity, dst, k);
}
#endif

// sample_and_blend at the best level the processor has.
void sample_chunk(Chunk& c, const ChunkMap& cm, int n, const Source& s, std::uint8_t opacity,
                  std::uint32_t* dst) {
#if PICTAVINE_SIMD_X86
  if (simd::level() >= simd::Level::kAvx2) {
    sample_and_blend_avx2(c, cm, n, s, opacity, dst);
    return;
  }
#endif
  simd::run<sample_and_blend>(c, cm, n, s, opacity, dst);
}

// `n` source pixels scaled by opacity (255: as they are), blended over `dst`.
PICTAVINE_KERNEL void blend_span(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint8_t opacity) {
  if (opacity == 255) {
    blend_run(dst, src, n);
    return;
  }
  std::uint32_t buf[kChunk];
  for (int i = 0; i < n; i += kChunk) {
    const int m = std::min(kChunk, n - i);
    for (int k = 0; k < m; ++k) buf[k] = scale_pixel(src[i + k], opacity);
    blend_run(dst + i, buf, m);
  }
}

// ---- Row spans ---------------------------------------------------------------

// A linear form a + b * i over the pixel index i of a row; a pixel is inside
// when every form is >= 0 (or > 0 where strict).
struct Form {
  double a, b;
  bool strict;
};

inline bool form_holds(const Form& f, double i) {
  double v = f.a + f.b * i;
  return f.strict ? v > 0 : v >= 0;
}

// The pixels lo..hi-1 of [lo_clip, hi_clip) where all forms hold. The bounds are
// solved in closed form and then nudged by the same test a pixel would face, so
// rounding cannot add or drop an edge pixel.
bool solve_span(const Form* forms, int count, long long lo_clip, long long hi_clip, long long& lo,
                long long& hi) {
  double l = lo_clip, h = hi_clip - 1;
  for (int k = 0; k < count; ++k) {
    const Form& f = forms[k];
    if (f.b > 0) {
      l = std::max(l, -f.a / f.b);
    } else if (f.b < 0) {
      h = std::min(h, -f.a / f.b);
    } else if (!form_holds(f, 0)) {
      return false;
    }
  }
  if (!(l <= h + 1)) return false;  // also rejects NaN
  auto inside = [&](long long i) {
    for (int k = 0; k < count; ++k)
      if (!form_holds(forms[k], static_cast<double>(i))) return false;
    return true;
  };
  long long i0 = static_cast<long long>(std::ceil(std::max(l, double(lo_clip))));
  long long i1 = static_cast<long long>(std::floor(std::min(h, double(hi_clip - 1)))) + 1;
  i0 = std::clamp(i0, lo_clip, hi_clip);
  i1 = std::clamp(i1, lo_clip, hi_clip);
  for (int t = 0; t < 2 && i0 > lo_clip && inside(i0 - 1); ++t) --i0;
  for (int t = 0; t < 2 && i0 < i1 && !inside(i0); ++t) ++i0;
  for (int t = 0; t < 2 && i1 < hi_clip && inside(i1); ++t) ++i1;
  for (int t = 0; t < 2 && i1 > i0 && !inside(i1 - 1); ++t) --i1;
  lo = i0, hi = i1;
  return i1 > i0;
}

// ---- Mappings ----------------------------------------------------------------

// Target pixel centre (X, Y) to source coordinates: u = (Au X + Bu Y + Cu) / D,
// v likewise, D = Ad X + Bd Y + Cd (D = 1 for affine placements).
struct InverseMap {
  double au, bu, cu;
  double av, bv, cv;
  double ad, bd, cd;
  bool affine;
};

struct Box {
  double minx, miny, maxx, maxy;
};

Box corner_box(const PointF* p, int n) {
  Box b{p[0].x, p[0].y, p[0].x, p[0].y};
  for (int k = 1; k < n; ++k) {
    b.minx = std::min(b.minx, p[k].x), b.maxx = std::max(b.maxx, p[k].x);
    b.miny = std::min(b.miny, p[k].y), b.maxy = std::max(b.maxy, p[k].y);
  }
  return b;
}

// Rows and columns of `dst` whose pixel centres can fall in the box.
bool box_pixels(const Box& b, const Bitmap& dst, int& x0, int& y0, int& x1, int& y1) {
  if (!(b.minx <= b.maxx && b.miny <= b.maxy)) return false;
  auto lo = [](double v, int n) { return static_cast<int>(std::clamp(std::floor(v - 0.5), 0.0, double(n))); };
  auto hi = [](double v, int n) { return static_cast<int>(std::clamp(std::ceil(v + 0.5), 0.0, double(n))); };
  x0 = lo(b.minx, dst.width()), x1 = hi(b.maxx, dst.width());
  y0 = lo(b.miny, dst.height()), y1 = hi(b.maxy, dst.height());
  return x1 > x0 && y1 > y0;
}

// Draws every pixel of the box whose centre maps inside [0,w) x [0,h).
void draw_mapped(Bitmap& dst, const Source& s, const InverseMap& m, int bx0, int by0, int bx1, int by1,
                 std::uint8_t opacity) {
  const double w = s.w, h = s.h;
  const long long area = static_cast<long long>(bx1 - bx0) * (by1 - by0);
  parallel_rows(by0, by1, area, [&](int ya, int yb) {
    Chunk chunk;
    for (int j = ya; j < yb; ++j) {
      const double yc = j + 0.5;
      // Each quantity at pixel i of the row is q0 + i * q1 (centre x = i + 0.5).
      const double nu0 = m.au * 0.5 + m.bu * yc + m.cu, nu1 = m.au;
      const double nv0 = m.av * 0.5 + m.bv * yc + m.cv, nv1 = m.av;
      const double d0 = m.ad * 0.5 + m.bd * yc + m.cd, d1 = m.ad;
      long long lo, hi;
      if (m.affine) {
        const Form forms[4] = {
            {nu0, nu1, false}, {w - nu0, -nu1, true}, {nv0, nv1, false}, {h - nv0, -nv1, true}};
        if (!solve_span(forms, 4, bx0, bx1, lo, hi)) continue;
      } else {
        const Form forms[5] = {{nu0, nu1, false},
                               {w * d0 - nu0, w * d1 - nu1, true},
                               {nv0, nv1, false},
                               {h * d0 - nv0, h * d1 - nv1, true},
                               {d0, d1, true}};
        if (!solve_span(forms, 5, bx0, bx1, lo, hi)) continue;
      }
      std::uint32_t* out = dst.row(j);
      for (int i = static_cast<int>(lo); i < hi; i += kChunk) {
        const int n = static_cast<int>(std::min<long long>(kChunk, hi - i));
        // Coordinates relative to the chunk start keep float error tiny.
        ChunkMap cm{};
        cm.affine = m.affine;
        if (m.affine) {
          cm.u0 = static_cast<float>(nu0 + i * nu1 - 0.5), cm.du = static_cast<float>(nu1);
          cm.v0 = static_cast<float>(nv0 + i * nv1 - 0.5), cm.dv = static_cast<float>(nv1);
        } else {
          cm.u0 = static_cast<float>(nu0 + i * nu1), cm.du = static_cast<float>(nu1);
          cm.v0 = static_cast<float>(nv0 + i * nv1), cm.dv = static_cast<float>(nv1);
          cm.e0 = static_cast<float>(d0 + i * d1), cm.de = static_cast<float>(d1);
        }
        sample_chunk(chunk, cm, n, s, opacity, out + i);
      }
    }
  });
}

// Local pixels are target pixels less an anchor: local (li, lj) is target
// (li + ox, lj + oy). Each row's run is cut into chunks from the run's own
// first pixel, and every sample is worked out from local quantities only, so
// the pixels a local map gives do not depend on the anchor or on the clip:
// a draw moved by whole pixels, or drawn in parts, holds the same pixels.
void draw_anchored_rows(Bitmap& dst, IntRect clip, const Source& s, const InverseMap& m, const Box& local_box,
                        long long ox, long long oy, std::uint8_t opacity) {
  // The local pixels whose centres can fall in the box, not clipped (kept far from overflow).
  auto lo = [](double v) { return static_cast<long long>(std::floor(std::clamp(v - 0.5, -1e15, 1e15))); };
  auto hi = [](double v) { return static_cast<long long>(std::ceil(std::clamp(v + 0.5, -1e15, 1e15))); };
  const long long bx0 = lo(local_box.minx), bx1 = hi(local_box.maxx);
  const long long by0 = lo(local_box.miny), by1 = hi(local_box.maxy);
  const long long cx0 = std::max(clip.x, 0), cy0 = std::max(clip.y, 0);
  const long long cx1 = std::min<long long>(static_cast<long long>(clip.x) + clip.w, dst.width());
  const long long cy1 = std::min<long long>(static_cast<long long>(clip.y) + clip.h, dst.height());
  const long long tx0 = std::max(cx0, bx0 + ox), tx1 = std::min(cx1, bx1 + ox);
  const long long ty0 = std::max(cy0, by0 + oy), ty1 = std::min(cy1, by1 + oy);
  if (tx1 <= tx0 || ty1 <= ty0) return;
  const double w = s.w, h = s.h;
  parallel_rows(static_cast<int>(ty0), static_cast<int>(ty1), (tx1 - tx0) * (ty1 - ty0), [&](int ya, int yb) {
    Chunk chunk;
    for (int j = ya; j < yb; ++j) {
      const double yc = static_cast<double>(j - oy) + 0.5;
      const double nu0 = m.au * 0.5 + m.bu * yc + m.cu, nu1 = m.au;
      const double nv0 = m.av * 0.5 + m.bv * yc + m.cv, nv1 = m.av;
      const Form forms[4] = {
          {nu0, nu1, false}, {w - nu0, -nu1, true}, {nv0, nv1, false}, {h - nv0, -nv1, true}};
      long long run0, run1;
      if (!solve_span(forms, 4, bx0, bx1, run0, run1)) continue;
      const long long vis0 = std::max(run0, tx0 - ox), vis1 = std::min(run1, tx1 - ox);
      if (vis1 <= vis0) continue;
      std::uint32_t* out = dst.row(j);
      for (long long start = run0 + (vis0 - run0) / kChunk * kChunk; start < vis1; start += kChunk) {
        const long long a = std::max(start, vis0), e = std::min(start + kChunk, vis1);
        const double i = static_cast<double>(start);
        ChunkMap cm{};
        cm.affine = true;
        cm.u0 = static_cast<float>(nu0 + i * nu1 - 0.5), cm.du = static_cast<float>(nu1);
        cm.v0 = static_cast<float>(nv0 + i * nv1 - 0.5), cm.dv = static_cast<float>(nv1);
        cm.k0 = static_cast<int>(a - start);
        sample_chunk(chunk, cm, static_cast<int>(e - a), s, opacity, out + (a + ox));
      }
    }
  });
}

// Clips `src` to the image; reports how far its top-left moved.
bool make_source(PixelView image, IntRect src, Source& s, int& cut_x, int& cut_y) {
  int x0 = std::max(src.x, 0), y0 = std::max(src.y, 0);
  int x1 = std::min(src.x + src.w, image.width), y1 = std::min(src.y + src.h, image.height);
  if (x1 <= x0 || y1 <= y0) return false;
  s.base = image.row(y0) + x0;
  s.stride = image.stride;
  s.w = x1 - x0, s.h = y1 - y0;
  cut_x = x0 - src.x, cut_y = y0 - src.y;
  return true;
}

// cos and sin of an angle in degrees, exact at multiples of 90.
void cos_sin_degrees(double angle, double& c, double& s) {
  double a = std::fmod(angle, 360.0);
  if (a < 0) a += 360.0;
  if (a == 0) {
    c = 1, s = 0;
  } else if (a == 90) {
    c = 0, s = 1;
  } else if (a == 180) {
    c = -1, s = 0;
  } else if (a == 270) {
    c = 0, s = -1;
  } else {
    double r = a * (std::numbers::pi / 180.0);
    c = std::cos(r), s = std::sin(r);
  }
}

// The four placed corners of a w x h rectangle whose local (0, 0) is its top-left.
void placed_corners(double w, double h, const Placement& p, double c, double s, PointF out[4]) {
  const double lx[4] = {0, w, w, 0}, ly[4] = {0, 0, h, h};
  for (int k = 0; k < 4; ++k) {
    // Screen y grows downwards, so a counterclockwise turn on screen takes +x towards -y.
    double dx = (lx[k] - p.xorigin) * p.xscale, dy = (ly[k] - p.yorigin) * p.yscale;
    out[k] = {p.x + dx * c + dy * s, p.y - dx * s + dy * c};
  }
}

bool finite_placement(const Placement& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.xorigin) && std::isfinite(p.yorigin) &&
         std::isfinite(p.xscale) && std::isfinite(p.yscale) && std::isfinite(p.angle) &&
         std::isfinite(p.alpha);
}

// Whether every one of `n` pixels is opaque.
bool all_opaque(const std::uint32_t* px, int n) {
  std::uint32_t all = 0xFF000000u;
  for (int k = 0; k < n; ++k) all &= px[k];
  return all == 0xFF000000u;
}

// ---- Filled shapes ------------------------------------------------------------

// Fills the pixels whose centres lie inside a polygon (even-odd). Each edge
// covers the rows with top <= centre < bottom, and a crossing at x covers the
// centres >= x, so two shapes sharing an edge never paint a pixel twice.
void fill_polygon(Bitmap& dst, const PointF* pts, int n, Colour col, double alpha) {
  const std::uint8_t a8 = opacity_byte(alpha);
  if (a8 == 0 || dst.empty() || n < 3) return;
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(pts[k].x) || !std::isfinite(pts[k].y)) return;
  const std::uint32_t px = premultiply(rgba_from_colour(col, a8));
  Box b = corner_box(pts, n);
  int bx0, by0, bx1, by1;
  if (!box_pixels(b, dst, bx0, by0, bx1, by1)) return;
  constexpr int kMaxEdges = 8;
  double xs[kMaxEdges];
  for (int j = by0; j < by1; ++j) {
    const double yc = j + 0.5;
    int m = 0;
    for (int k = 0; k < n && m < kMaxEdges; ++k) {
      PointF p = pts[k], q = pts[(k + 1) % n];
      // Order the ends the same way whichever shape the edge belongs to, so the
      // crossing comes out bit-identical for both neighbours.
      if (q.y < p.y) std::swap(p, q);
      if (!(p.y <= yc && yc < q.y)) continue;
      xs[m++] = p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y);
    }
    std::sort(xs, xs + m);
    for (int k = 0; k + 1 < m; k += 2) {
      // Centres i + 0.5 in [xs[k], xs[k+1]).
      int i0 = static_cast<int>(std::clamp(std::ceil(xs[k] - 0.5), double(bx0), double(bx1)));
      int i1 = static_cast<int>(std::clamp(std::ceil(xs[k + 1] - 0.5), double(bx0), double(bx1)));
      if (i1 > i0) fill_run(dst.row(j) + i0, px, i1 - i0);
    }
  }
}

// floor() of a coordinate as a pixel index, kept far from int overflow.
int pixel_floor(double v) { return static_cast<int>(std::clamp(std::floor(v), -1e9, 1e9)); }

}  // namespace

// ---- Public drawing ------------------------------------------------------------

void draw_image(Bitmap& dst, PixelView image, IntRect src, const Placement& p) {
  if (dst.empty() || image.empty() || !finite_placement(p)) return;
  if (opacity_byte(p.alpha) == 0 || p.xscale == 0 || p.yscale == 0) return;
  PixelView part;
  int x, y;
  if (translated_draw(image, src, p, part, x, y)) {
    blend_at(dst, part, x, y, p.alpha);
    return;
  }
  if (const auto m = anchor_placement(p, 1, 1)) draw_anchored(dst, image, src, *m, p.alpha, dst.rect());
}

bool translated_draw(PixelView image, IntRect src, const Placement& p, PixelView& part, int& x, int& y) {
  if (!finite_placement(p) || p.xscale != 1 || p.yscale != 1) return false;
  double c, sn;
  cos_sin_degrees(p.angle, c, sn);
  if (c != 1) return false;
  Source s;
  int cut_x, cut_y;
  if (!make_source(image, src, s, cut_x, cut_y)) return false;
  // The clipped source's top-left lands where the rectangle's would, moved by the cut.
  const double ox = p.x - (p.xorigin - cut_x), oy = p.y - (p.yorigin - cut_y);
  if (ox != std::floor(ox) || oy != std::floor(oy) || !(std::abs(ox) < 1e9) || !(std::abs(oy) < 1e9))
    return false;
  part = PixelView(s.base, s.w, s.h, s.stride);
  x = static_cast<int>(ox), y = static_cast<int>(oy);
  return true;
}

void blend_at(Bitmap& dst, PixelView image, int x, int y, double alpha, std::optional<Colour> clear) {
  if (dst.empty()) return;
  const std::uint8_t opacity = opacity_byte(alpha);
  const long long x0 = std::max(x, 0),
                  x1 = std::min<long long>(static_cast<long long>(x) + image.width, dst.width());
  const long long y0 = std::max(y, 0),
                  y1 = std::min<long long>(static_cast<long long>(y) + image.height, dst.height());
  const bool drawn = !image.empty() && opacity != 0 && x1 > x0 && y1 > y0;
  if (!drawn && !clear) return;
  const std::uint32_t fill = clear ? premultiply(rgba_from_colour(*clear, 255)) : 0;
  const int w = dst.width();
  const int r0 = clear ? 0 : static_cast<int>(y0), r1 = clear ? dst.height() : static_cast<int>(y1);
  // A copy of a screen's worth of rows is bound by memory: the rows have left
  // the caches since the last frame, and every thread keeps more of them on their way.
  parallel_rows(r0, r1, static_cast<long long>(w) * (r1 - r0), [&](int ya, int yb) {
    for (int j = ya; j < yb; ++j) {
      std::uint32_t* out = dst.row(j);
      if (!drawn || j < y0 || j >= y1) {
        std::fill(out, out + w, fill);
        continue;
      }
      const std::uint32_t* in = image.row(j - y) + (x0 - x);
      const int n = static_cast<int>(x1 - x0);
      if (!clear && opacity != 255) {
        simd::run<blend_span>(out + x0, in, n, opacity);
        continue;
      }
      if (clear) {
        std::fill(out, out + x0, fill);
        std::fill(out + x1, out + w, fill);
      }
      // Pixels under an opaque run would be covered anyway: they are neither
      // cleared nor read, only copied.
      for (int i = 0; i < n;) {
        const int m = std::min(kChunk, n - i);
        if (opacity == 255 && all_opaque(in + i, m)) {
          // Opaque chunks in a row go in one copy: many small ones cost far more.
          int end = i + m;
          while (end < n && all_opaque(in + end, std::min(kChunk, n - end))) end += std::min(kChunk, n - end);
          std::memcpy(out + x0 + i, in + i, sizeof(std::uint32_t) * static_cast<std::size_t>(end - i));
          i = end;
        } else {
          if (clear) std::fill(out + x0 + i, out + x0 + i + m, fill);
          simd::run<blend_span>(out + x0 + i, in + i, m, opacity);
          i += m;
        }
      }
    }
  });
}

std::optional<AnchoredMap> anchor_placement(const Placement& p, double kx, double ky) {
  if (!finite_placement(p) || p.xscale == 0 || p.yscale == 0) return std::nullopt;
  if (!(kx > 0 && ky > 0 && std::isfinite(kx) && std::isfinite(ky))) return std::nullopt;
  // The whole units of the position, in target pixels: what a move by whole units changes.
  const double ux = std::floor(p.x), uy = std::floor(p.y);
  const double sx = kx * ux, sy = ky * uy;
  if (!(std::abs(sx) < 1e15 && std::abs(sy) < 1e15)) return std::nullopt;
  const double ax = std::floor(sx), ay = std::floor(sy);
  double c, s;
  cos_sin_degrees(p.angle, c, s);
  // As placement_map(), with the position's whole units taken out.
  const double a = p.xscale * c, b = p.yscale * s, d = -p.xscale * s, e = p.yscale * c;
  AnchoredMap out;
  out.local.a = kx * a, out.local.b = kx * b;
  out.local.c = (sx - ax) + kx * ((p.x - ux) - p.xorigin * a - p.yorigin * b);
  out.local.d = ky * d, out.local.e = ky * e;
  out.local.f = (sy - ay) + ky * ((p.y - uy) - p.xorigin * d - p.yorigin * e);
  out.ox = static_cast<long long>(ax), out.oy = static_cast<long long>(ay);
  return out;
}

std::optional<AnchoredMap> anchor_map(const Affine& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return std::nullopt;
  if (!(std::abs(m.c) < 1e15 && std::abs(m.f) < 1e15)) return std::nullopt;
  AnchoredMap out;
  out.local = m;
  const double ax = std::floor(m.c), ay = std::floor(m.f);
  out.local.c = m.c - ax, out.local.f = m.f - ay;
  out.ox = static_cast<long long>(ax), out.oy = static_cast<long long>(ay);
  return out;
}

namespace {

// The corners of the source's w x h rectangle in local pixels.
Box local_corner_box(double w, double h, const Affine& m, double cx, double cy) {
  const PointF corners[4] = {{cx, cy},
                             {cx + m.a * w, cy + m.d * w},
                             {cx + m.a * w + m.b * h, cy + m.d * w + m.e * h},
                             {cx + m.b * h, cy + m.e * h}};
  return corner_box(corners, 4);
}

// An affine map ready to sample with: the source rectangle cut to the picture,
// the map's offset (c, f) moved to the cut's corner, and its inverse.
struct CutMap {
  Source s;
  double c = 0, f = 0;
  InverseMap inv{};
};

// None where the map is not finite or flattens the picture, or nothing of the rectangle is in it.
std::optional<CutMap> cut_map(PixelView image, IntRect src, const Affine& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return std::nullopt;
  const double det = m.a * m.e - m.b * m.d;
  if (!std::isfinite(det) || det == 0) return std::nullopt;
  CutMap out;
  int cut_x, cut_y;
  if (!make_source(image, src, out.s, cut_x, cut_y)) return std::nullopt;
  // The map of the clipped source: its (0, 0) is the rectangle's (cut_x, cut_y).
  const double c = m.c + m.a * cut_x + m.b * cut_y, f = m.f + m.d * cut_x + m.e * cut_y;
  out.c = c, out.f = f;
  InverseMap& inv = out.inv;
  inv.au = m.e / det, inv.bu = -m.b / det, inv.cu = (m.b * f - m.e * c) / det;
  inv.av = -m.d / det, inv.bv = m.a / det, inv.cv = (m.d * c - m.a * f) / det;
  inv.ad = 0, inv.bd = 0, inv.cd = 1;
  inv.affine = true;
  return out;
}

}  // namespace

void draw_anchored(Bitmap& dst, PixelView image, IntRect src, const AnchoredMap& am, double alpha,
                   IntRect clip) {
  if (dst.empty() || image.empty()) return;
  const std::uint8_t opacity = opacity_byte(alpha);
  if (opacity == 0) return;
  const auto cm = cut_map(image, src, am.local);
  if (!cm) return;
  draw_anchored_rows(dst, clip, cm->s, cm->inv, local_corner_box(cm->s.w, cm->s.h, am.local, cm->c, cm->f),
                     am.ox, am.oy, opacity);
}

IntRect anchored_reach(int w, int h, const AnchoredMap& am, IntRect within) {
  if (w <= 0 || h <= 0 || within.empty()) return {};
  const Box b = local_corner_box(w, h, am.local, am.local.c, am.local.f);
  if (!(b.minx <= b.maxx && b.miny <= b.maxy)) return {};
  auto lo = [](double v) { return static_cast<long long>(std::floor(std::clamp(v - 0.5, -1e15, 1e15))); };
  auto hi = [](double v) { return static_cast<long long>(std::ceil(std::clamp(v + 0.5, -1e15, 1e15))); };
  const long long x0 = std::max<long long>(lo(b.minx) + am.ox, within.x);
  const long long x1 = std::min<long long>(hi(b.maxx) + am.ox, static_cast<long long>(within.x) + within.w);
  const long long y0 = std::max<long long>(lo(b.miny) + am.oy, within.y);
  const long long y1 = std::min<long long>(hi(b.maxy) + am.oy, static_cast<long long>(within.y) + within.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

Affine placement_map(const Placement& p) {
  double c, s;
  cos_sin_degrees(p.angle, c, s);
  // As placed_corners: scale about the origin, turn, then move to (x, y).
  Affine m;
  m.a = p.xscale * c, m.b = p.yscale * s;
  m.d = -p.xscale * s, m.e = p.yscale * c;
  m.c = p.x - p.xorigin * m.a - p.yorigin * m.b;
  m.f = p.y - p.xorigin * m.d - p.yorigin * m.e;
  return m;
}

void draw_image_mapped(Bitmap& dst, PixelView image, IntRect src, const Affine& m, double alpha) {
  if (dst.empty() || image.empty()) return;
  const std::uint8_t opacity = opacity_byte(alpha);
  if (opacity == 0) return;
  const auto cm = cut_map(image, src, m);
  if (!cm) return;
  int bx0, by0, bx1, by1;
  if (!box_pixels(local_corner_box(cm->s.w, cm->s.h, m, cm->c, cm->f), dst, bx0, by0, bx1, by1)) return;
  draw_mapped(dst, cm->s, cm->inv, bx0, by0, bx1, by1, opacity);
}

IntRect sampled_rect(int dst_w, int dst_h, IntRect src, const Affine& m) {
  if (src.empty() || dst_w <= 0 || dst_h <= 0) return {};
  const double det = m.a * m.e - m.b * m.d;
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f, det})
    if (!std::isfinite(v)) return src;
  if (det == 0) return {};
  // The target's corners mapped back into the rectangle's own coordinates.
  const double X[4] = {0, double(dst_w), double(dst_w), 0}, Y[4] = {0, 0, double(dst_h), double(dst_h)};
  double u0 = 1e300, v0 = 1e300, u1 = -1e300, v1 = -1e300;
  for (int k = 0; k < 4; ++k) {
    const double x = X[k] - m.c, y = Y[k] - m.f;
    const double u = (m.e * x - m.b * y) / det, v = (m.a * y - m.d * x) / det;
    u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
  }
  // Two pixels of margin cover the bilinear neighbour and float rounding.
  auto lo = [](double t, int base, int size) {
    return static_cast<int>(std::clamp(std::floor(t) - 2, 0.0, double(size))) + base;
  };
  auto hi = [](double t, int base, int size) {
    return static_cast<int>(std::clamp(std::ceil(t) + 2, 0.0, double(size))) + base;
  };
  const int x0 = lo(u0, src.x, src.w), x1 = hi(u1, src.x, src.w);
  const int y0 = lo(v0, src.y, src.h), y1 = hi(v1, src.y, src.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

void draw_quad(Bitmap& dst, PixelView image, IntRect src, const PointF corners[4], double alpha) {
  if (dst.empty() || image.empty()) return;
  const std::uint8_t opacity = opacity_byte(alpha);
  if (opacity == 0) return;
  for (int k = 0; k < 4; ++k)
    if (!std::isfinite(corners[k].x) || !std::isfinite(corners[k].y)) return;
  Source s;
  int cut_x, cut_y;
  if (!make_source(image, src, s, cut_x, cut_y)) return;

  // A quad with three corners in a line has no projective map from a rectangle.
  const Box b = corner_box(corners, 4);
  const double extent = std::max(b.maxx - b.minx, b.maxy - b.miny);
  const double tiny = 1e-9 * std::max(1.0, extent * extent);
  for (int k = 0; k < 4; ++k) {
    const PointF& a = corners[k];
    const PointF& p = corners[(k + 1) % 4];
    const PointF& q = corners[(k + 2) % 4];
    if (std::abs((p.x - a.x) * (q.y - a.y) - (p.y - a.y) * (q.x - a.x)) <= tiny) return;
  }

  // Unit square -> quad, X = (a s + b t + c) / (g s + h t + 1), Y likewise
  // (the classic square-to-quadrilateral construction).
  const double x0 = corners[0].x, y0 = corners[0].y, x1 = corners[1].x, y1 = corners[1].y;
  const double x2 = corners[2].x, y2 = corners[2].y, x3 = corners[3].x, y3 = corners[3].y;
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  double a, bb, cc, d, e, f, g, h;
  const bool affine = sx == 0 && sy == 0;
  if (affine) {
    a = x1 - x0, bb = x3 - x0, cc = x0;
    d = y1 - y0, e = y3 - y0, f = y0;
    g = 0, h = 0;
  } else {
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (den == 0) return;
    g = (sx * dy2 - dx2 * sy) / den;
    h = (dx1 * sy - sx * dy1) / den;
    a = x1 - x0 + g * x1, bb = x3 - x0 + h * x3, cc = x0;
    d = y1 - y0 + g * y1, e = y3 - y0 + h * y3, f = y0;
  }
  // Inverse by the adjugate; scaling it by sign(det) makes D > 0 exactly where
  // the forward denominator is positive, which it is at the top-left corner.
  // For a convex quad that holds over the whole rectangle; a bent or crossed
  // quad sends part of it past the horizon, and only the part on the top-left
  // corner's side is drawn, kept inside the corners' box.
  const double det = a * (e - f * h) - bb * (d - f * g) + cc * (d * h - e * g);
  if (!std::isfinite(det) || std::abs(det) <= tiny) return;
  const double sg = det > 0 ? 1.0 : -1.0;
  // The map was built for the unclipped rectangle; shift it to the clipped one.
  const double fw = src.w, fh = src.h;
  InverseMap m{};
  // Rows of the adjugate: (s, t, D) up to a common factor.
  const double A00 = e - f * h, A01 = cc * h - bb, A02 = bb * f - cc * e;
  const double A10 = f * g - d, A11 = a - cc * g, A12 = cc * d - a * f;
  const double A20 = d * h - e * g, A21 = bb * g - a * h, A22 = a * e - bb * d;
  m.ad = sg * A20, m.bd = sg * A21, m.cd = sg * A22;
  // u = s * fw - cut_x, v = t * fh - cut_y, in clipped-source coordinates.
  m.au = sg * (A00 * fw - A20 * cut_x), m.bu = sg * (A01 * fw - A21 * cut_x),
  m.cu = sg * (A02 * fw - A22 * cut_x);
  m.av = sg * (A10 * fh - A20 * cut_y), m.bv = sg * (A11 * fh - A21 * cut_y),
  m.cv = sg * (A12 * fh - A22 * cut_y);
  m.affine = affine;
  if (affine) {
    // D is the constant det here; fold it in so u and v come out directly.
    const double inv = 1.0 / m.cd;
    m.au *= inv, m.bu *= inv, m.cu *= inv, m.av *= inv, m.bv *= inv, m.cv *= inv;
    m.ad = 0, m.bd = 0, m.cd = 1;
  }
  int bx0, by0, bx1, by1;
  if (!box_pixels(b, dst, bx0, by0, bx1, by1)) return;
  draw_mapped(dst, s, m, bx0, by0, bx1, by1, opacity);
}

void draw_point(Bitmap& dst, double x, double y, Colour c, double alpha) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const int i = pixel_floor(x), j = pixel_floor(y);
  if (i < 0 || j < 0 || i >= dst.width() || j >= dst.height()) return;
  const std::uint8_t a8 = opacity_byte(alpha);
  if (a8 == 0) return;
  fill_run(&dst.at(i, j), premultiply(rgba_from_colour(c, a8)), 1);
}

void draw_line(Bitmap& dst, double x1, double y1, double x2, double y2, double width, Colour c,
               double alpha) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  const std::uint8_t a8 = opacity_byte(alpha);
  if (a8 == 0 || dst.empty()) return;
  if (!(width > 1)) {
    // Every pixel from the first end's to the last end's, one per step along
    // the longer axis, both ends included.
    const std::uint32_t px = premultiply(rgba_from_colour(c, a8));
    const int i0 = pixel_floor(x1), j0 = pixel_floor(y1), i1 = pixel_floor(x2), j1 = pixel_floor(y2);
    const long long di = static_cast<long long>(i1) - i0, dj = static_cast<long long>(j1) - j0;
    const long long steps = std::max(std::llabs(di), std::llabs(dj));
    // Walk only the part that can touch the target, so a huge line stays cheap.
    long long k0 = 0, k1 = steps;
    if (steps > 0) {
      auto limit = [&](long long start, long long delta, int size) {
        if (delta == 0) {
          if (start < 0 || start >= size) k1 = -1;
          return;
        }
        // start + k * delta / steps within [0, size) (with some slack for rounding).
        double ka = (0 - 1 - double(start)) * steps / double(delta);
        double kb = (size + 1 - double(start)) * steps / double(delta);
        if (ka > kb) std::swap(ka, kb);
        k0 = std::max<long long>(k0, static_cast<long long>(std::floor(ka)));
        k1 = std::min<long long>(k1, static_cast<long long>(std::ceil(kb)));
      };
      limit(i0, di, dst.width());
      limit(j0, dj, dst.height());
    }
    for (long long k = k0; k <= k1; ++k) {
      // Rounded halfway positions, computed per step so there is no drift.
      long long i = i0, j = j0;
      if (steps > 0) {
        i += (2 * k * di + (di >= 0 ? steps : -steps)) / (2 * steps);
        j += (2 * k * dj + (dj >= 0 ? steps : -steps)) / (2 * steps);
      }
      if (i < 0 || j < 0 || i >= dst.width() || j >= dst.height()) continue;
      fill_run(&dst.at(static_cast<int>(i), static_cast<int>(j)), px, 1);
    }
    return;
  }
  const double half = width / 2;
  if (x1 == x2 && y1 == y2) {
    fill_rect(dst, x1 - half, y1 - half, x1 + half - 1, y1 + half - 1, c, alpha);
    return;
  }
  PointF quad[4];
  line_corners(x1, y1, x2, y2, width, quad);
  fill_polygon(dst, quad, 4, c, alpha);
}

void line_corners(double x1, double y1, double x2, double y2, double width, PointF out[4]) {
  // The rectangle whose centre line is the segment, `width` across.
  const double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
  const double half = width / 2;
  const double nx = -dy / len * half, ny = dx / len * half;
  out[0] = {x1 + nx, y1 + ny};
  out[1] = {x2 + nx, y2 + ny};
  out[2] = {x2 - nx, y2 - ny};
  out[3] = {x1 - nx, y1 - ny};
}

namespace {

// An unsigned 128-bit product, to compare squares of 61-bit numbers exactly
// on every compiler.
struct Wide {
  std::uint64_t hi = 0, lo = 0;
  bool operator<(const Wide& o) const { return hi != o.hi ? hi < o.hi : lo < o.lo; }
  bool operator<=(const Wide& o) const { return !(o < *this); }
};
Wide multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xffffffffu)};
}

// Ends and widths within this many pixels are decided in whole numbers; the
// products below then stay within 61 bits. Beyond, doubles decide.
constexpr long long kExactReach = 1ll << 28;

// Which pixels a thick line covers, relative to its first end's pixel (u, v).
// With d the segment, L its length and h half the width, a centre is inside when
// -h <= t < L + h along the line (t = (u, v).d / L) and -h <= s < h across it
// (s = (u, v) x d / L). Times L, and doubled: 2A >= -wL, 2(A - D) < wL,
// -wL <= 2C < wL, with A = (u, v).d, C = (u, v) x d and D = L^2, all whole.
struct LineCover {
  long long dx, dy, w;
  bool exact;  // whole numbers decide (else doubles: ends beyond the exact reach)
  Wide w2d;    // w^2 D
  double wl;   // w L

  // x < w L, and x >= -w L.
  bool below_wl(long long x) const {
    if (!exact) return static_cast<double>(x) < wl;
    if (x < 0) return true;
    const auto m = static_cast<std::uint64_t>(x);
    return multiply(m, m) < w2d;
  }
  bool from_minus_wl(long long x) const {
    if (!exact) return static_cast<double>(x) >= -wl;
    if (x >= 0) return true;
    const auto m = static_cast<std::uint64_t>(-x);
    return multiply(m, m) <= w2d;
  }
  bool inside(long long u, long long v) const {
    if (dx == 0 && dy == 0) return 2 * u >= -w && 2 * u < w && 2 * v >= -w && 2 * v < w;
    const long long a = u * dx + v * dy, c = u * dy - v * dx, d = dx * dx + dy * dy;
    return from_minus_wl(2 * a) && below_wl(2 * (a - d)) && from_minus_wl(2 * c) && below_wl(2 * c);
  }
};

}  // namespace

void draw_thick_line(Bitmap& dst, double x1, double y1, double x2, double y2, double width, Colour c,
                     double alpha) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  if (!std::isfinite(width)) return;
  const std::uint8_t a8 = opacity_byte(alpha);
  if (a8 == 0 || dst.empty()) return;
  // Whole pixels, kept far from overflow; beyond the exact reach doubles decide.
  auto whole = [](double v) { return static_cast<long long>(std::clamp(std::floor(v), -1e15, 1e15)); };
  long long i1 = whole(x1), j1 = whole(y1), i2 = whole(x2), j2 = whole(y2);
  const long long w = std::max(1ll, static_cast<long long>(std::clamp(std::round(width), 1.0, 1e15)));
  // One order of the ends, so both directions give the same pixels.
  if (i2 < i1 || (i2 == i1 && j2 < j1)) std::swap(i1, i2), std::swap(j1, j2);
  LineCover cover{i2 - i1, j2 - j1, w, false, {}, 0};
  auto within = [](long long v) { return v >= -kExactReach && v <= kExactReach; };
  cover.exact = within(i1) && within(j1) && within(i2) && within(j2) && w <= kExactReach;
  const double ddx = static_cast<double>(cover.dx), ddy = static_cast<double>(cover.dy);
  const double len = std::hypot(ddx, ddy);
  cover.wl = static_cast<double>(w) * len;
  if (cover.exact)
    cover.w2d = multiply(static_cast<std::uint64_t>(w * w),
                         static_cast<std::uint64_t>(cover.dx * cover.dx + cover.dy * cover.dy));

  // The rows the rectangle can reach (with a pixel to spare), within the target.
  const double h = static_cast<double>(w) / 2 + 1;
  const double cx1 = static_cast<double>(i1) + 0.5, cy1 = static_cast<double>(j1) + 0.5;
  const double cy2 = static_cast<double>(j2) + 0.5;
  const double top = std::min(cy1, cy2) - h, bottom = std::max(cy1, cy2) + h;
  const int row0 = static_cast<int>(std::clamp(std::floor(top), 0.0, static_cast<double>(dst.height())));
  const int row1 = static_cast<int>(std::clamp(std::ceil(bottom), 0.0, static_cast<double>(dst.height())));
  const std::uint32_t px = premultiply(rgba_from_colour(c, a8));
  // Unit vectors along and across, for the approximate span of each row.
  const double ax = len > 0 ? ddx / len : 1, ay = len > 0 ? ddy / len : 0;
  const double half = static_cast<double>(w) / 2;
  for (int j = row0; j < row1; ++j) {
    const double yc = j + 0.5;
    // Centres x with -half <= along <= len + half and -half <= across <= half,
    // as doubles: the true span lies within a pixel of it.
    double lo = -1e300, hi = 1e300;
    auto clip = [&](double coef, double offset, double min, double max) {
      // min <= coef * x + offset <= max
      if (std::abs(coef) < 1e-12) {
        if (offset < min - 1 || offset > max + 1) lo = 1, hi = 0;
        return;
      }
      double a = (min - offset) / coef, b = (max - offset) / coef;
      if (a > b) std::swap(a, b);
      lo = std::max(lo, a), hi = std::min(hi, b);
    };
    if (!(len > 0)) {
      clip(1, -cx1, -half, half);
      clip(0, yc - cy1, -half, half);
    } else {
      // along = (x - cx1) ax + (yc - cy1) ay; across = (x - cx1) ay - (yc - cy1) ax.
      clip(ax, -cx1 * ax + (yc - cy1) * ay, -half, len + half);
      clip(ay, -cx1 * ay - (yc - cy1) * ax, -half, half);
    }
    if (!(hi >= lo - 2)) continue;
    // Pixel i has its centre at i + 0.5.
    long long first = static_cast<long long>(std::clamp(std::floor(lo - 0.5) - 1, -1.0, double(dst.width())));
    long long last =
        static_cast<long long>(std::clamp(std::ceil(hi - 0.5) + 1, -1.0, static_cast<double>(dst.width())));
    first = std::max(first, 0ll), last = std::min<long long>(last, dst.width() - 1);
    if (last < first) continue;
    // The covered pixels of a row are one run; the exact test finds its ends.
    const long long v = j - j1;
    auto in = [&](long long i) {
      if (cover.exact) return cover.inside(i - i1, v);
      const double x = static_cast<double>(i) + 0.5 - cx1, y = yc - cy1;
      const double along = x * ax + y * ay, across = x * ay - y * ax;
      return along >= -half && along < len + half && across >= -half && across < half;
    };
    while (first <= last && !in(first)) ++first;
    while (last >= first && !in(last)) --last;
    if (first <= last) fill_run(dst.row(j) + first, px, static_cast<int>(last - first + 1));
  }
}

void fill_rect(Bitmap& dst, double x1, double y1, double x2, double y2, Colour c, double alpha) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  const std::uint8_t a8 = opacity_byte(alpha);
  if (a8 == 0 || dst.empty()) return;
  const int i0 = std::max(pixel_floor(std::min(x1, x2)), 0);
  const int i1 = std::min(pixel_floor(std::max(x1, x2)), dst.width() - 1);
  const int j0 = std::max(pixel_floor(std::min(y1, y2)), 0);
  const int j1 = std::min(pixel_floor(std::max(y1, y2)), dst.height() - 1);
  if (i1 < i0 || j1 < j0) return;
  const std::uint32_t px = premultiply(rgba_from_colour(c, a8));
  for (int j = j0; j <= j1; ++j) fill_run(dst.row(j) + i0, px, i1 - i0 + 1);
}

void fill_triangle(Bitmap& dst, PointF a, PointF b, PointF c, Colour col, double alpha) {
  const PointF pts[3] = {a, b, c};
  fill_polygon(dst, pts, 3, col, alpha);
}

PixelBox placed_box(int w, int h, const Placement& p) {
  if (w <= 0 || h <= 0 || !finite_placement(p)) return {};
  double c, s;
  cos_sin_degrees(p.angle, c, s);
  PointF corners[4];
  placed_corners(w, h, p, c, s, corners);
  const Box b = corner_box(corners, 4);
  auto to_int = [](double v) { return static_cast<int>(std::clamp(v, -2e9, 2e9)); };
  PixelBox out;
  out.left = to_int(std::floor(b.minx + 1e-6));
  out.top = to_int(std::floor(b.miny + 1e-6));
  out.right = to_int(std::ceil(b.maxx - 1e-6) - 1);
  out.bottom = to_int(std::ceil(b.maxy - 1e-6) - 1);
  return out;
}

}  // namespace render
