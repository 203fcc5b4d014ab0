// Class by r + g + b (dark <= 255 < middle <= 510 < bright); its channel = level; then c * a / 255.
#include "render/filters/whole_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "render/filters/simd.h"

#if PICTAVINE_SIMD_X86
#include <immintrin.h>
#endif

namespace render::filters {

namespace {

constexpr std::uint32_t kLanes = 0x00FF00FFu;

// c * a / 255 rounded, in both 8-bit lanes of `lanes` at once: the same rounding
// as premultiplying one channel, so the result matches a point drawn at that opacity.
PICTAVINE_KERNEL std::uint32_t lanes_times_alpha(std::uint32_t lanes, std::uint32_t a) {
  const std::uint32_t t = lanes * a + 0x00800080u;
  return ((t + ((t >> 8) & kLanes)) >> 8) & kLanes;
}

// The class picks its channel by compares and masks, never by a branch, a table
// or a per-pixel shift, so the loops vectorise on plain SSE2 as well. Photos are
// mostly opaque, where the alpha changes nothing: runs of opaque pixels skip it.
PICTAVINE_KERNEL void recolour_pixels(const std::uint8_t* src, std::uint32_t* dst, std::size_t n,
                                      std::uint32_t dark, std::uint32_t middle, std::uint32_t bright,
                                      std::uint32_t levels) {
  constexpr std::size_t kRun = 256;  // pixels looked at before choosing the loop: 1 KB, in L1
  for (std::size_t i0 = 0; i0 < n; i0 += kRun) {
    const std::size_t i1 = std::min(n, i0 + kRun);
    std::uint32_t all = 0xFF000000u;
    for (std::size_t i = i0; i < i1; ++i) {
      std::uint32_t px;
      std::memcpy(&px, src + 4 * i, 4);
      all &= px;
    }
    if (all == 0xFF000000u) {
      for (std::size_t i = i0; i < i1; ++i) {
        std::uint32_t px;
        std::memcpy(&px, src + 4 * i, 4);
        dst[i] = recolour_with(px, dark, middle, bright, levels);
      }
      continue;
    }
    for (std::size_t i = i0; i < i1; ++i) {
      std::uint32_t px;
      std::memcpy(&px, src + 4 * i, 4);
      const std::uint32_t q = recolour_with(px, dark, middle, bright, levels);
      const std::uint32_t a = px >> 24;
      // Green beside a full byte, which comes out as the alpha itself.
      dst[i] =
          lanes_times_alpha(q & kLanes, a) | (lanes_times_alpha(((q >> 8) & 0xff) | 0x00ff0000u, a) << 8);
    }
  }
}

#if PICTAVINE_SIMD_X86
// Every 16-bit lane times its alpha over 255, rounded as lanes_times_alpha().
PICTAVINE_TARGET("avx2") inline __m256i times_alpha(__m256i c, __m256i a) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(c, a), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Eight pixels at a time, the class chosen by compares and the opacity applied
// in 16-bit lanes: the rounding of lanes_times_alpha(), lane for lane.
PICTAVINE_TARGET("avx2")
void recolour_pixels_avx2(const std::uint8_t* src, std::uint32_t* dst, std::size_t n, std::uint32_t dark,
                          std::uint32_t middle, std::uint32_t bright, std::uint32_t levels) {
  const __m256i vd = _mm256_set1_epi32(static_cast<int>(dark)),
                vm = _mm256_set1_epi32(static_cast<int>(middle));
  const __m256i vb = _mm256_set1_epi32(static_cast<int>(bright)),
                vl = _mm256_set1_epi32(static_cast<int>(levels));
  const __m256i ff = _mm256_set1_epi32(0xff), c255 = _mm256_set1_epi32(255), c510 = _mm256_set1_epi32(510);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u)), zero = _mm256_setzero_si256();

  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(px, 16), ff),
                                                          _mm256_and_si256(_mm256_srli_epi32(px, 8), ff)),
                                         _mm256_and_si256(px, ff));
    __m256i m = _mm256_blendv_epi8(vd, vm, _mm256_cmpgt_epi32(sum, c255));
    m = _mm256_blendv_epi8(m, vb, _mm256_cmpgt_epi32(sum, c510));
    const __m256i q = _mm256_or_si256(_mm256_andnot_si256(m, px), _mm256_and_si256(vl, m));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(px, opaque), opaque)) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), q);
      continue;
    }
    // Each pixel's alpha in its four lanes; the alpha lane itself takes 255
    // times the alpha, which comes out as the alpha.
    const __m256i a = _mm256_srli_epi32(px, 24);
    const __m256i pair = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    const __m256i a_lo = _mm256_unpacklo_epi32(pair, pair), a_hi = _mm256_unpackhi_epi32(pair, pair);
    const __m256i full = _mm256_or_si256(q, opaque);
    const __m256i out = _mm256_packus_epi16(times_alpha(_mm256_unpacklo_epi8(full, zero), a_lo),
                                            times_alpha(_mm256_unpackhi_epi8(full, zero), a_hi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
  }
  recolour_pixels(src + 4 * i, dst + i, n - i, dark, middle, bright, levels);
}

PICTAVINE_AVX512_BEGIN
// c * a / 255 as (c * a + 128) * 257 >> 16: the same as lanes_times_alpha()'s two shifts and adds.
PICTAVINE_TARGET("avx512f,avx512bw") inline __m512i times_alpha_512(__m512i c, __m512i a) {
  return _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(c, a), _mm512_set1_epi16(128)),
                            _mm512_set1_epi16(257));
}

// recolour_pixels_avx2 on sixteen pixels at a time. The sum of B, G and R is
// two multiply-adds (alpha weighed 0).
PICTAVINE_TARGET("avx512f,avx512bw")
void recolour_pixels_avx512(const std::uint8_t* src, std::uint32_t* dst, std::size_t n, std::uint32_t dark,
                            std::uint32_t middle, std::uint32_t bright, std::uint32_t levels) {
  const __m512i vd = _mm512_set1_epi32(static_cast<int>(dark)),
                vm = _mm512_set1_epi32(static_cast<int>(middle));
  const __m512i vb = _mm512_set1_epi32(static_cast<int>(bright)),
                vl = _mm512_set1_epi32(static_cast<int>(levels));
  const __m512i bgr_weights = _mm512_set1_epi32(0x00010101), ones = _mm512_set1_epi16(1);
  const __m512i c255 = _mm512_set1_epi32(255), c510 = _mm512_set1_epi32(510);
  const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u)), zero = _mm512_setzero_si512();
  // Each pixel's alpha in the four 16-bit lanes its bytes take once widened.
  const __m512i alpha_lo =
      _mm512_broadcast_i32x4(_mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1));
  const __m512i alpha_hi =
      _mm512_broadcast_i32x4(_mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1));

  const bool stream = n * sizeof(std::uint32_t) >= simd::kStreamBytes;
  std::size_t i = stream ? simd::words_to_boundary(dst, n, 64) : 0;
  recolour_pixels(src, dst, i, dark, middle, bright, levels);
  for (; i + 16 <= n; i += 16) {
    if (stream)
      _mm_prefetch(reinterpret_cast<const char*>(src + 4 * (i + simd::kPrefetchPixels)), _MM_HINT_T0);
    const __m512i px = _mm512_loadu_si512(src + 4 * i);
    const __m512i sum = _mm512_madd_epi16(_mm512_maddubs_epi16(px, bgr_weights), ones);
    __m512i m = _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(sum, c255), vd, vm);
    m = _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(sum, c510), m, vb);
    // (px & ~m) | (vl & m), one bitwise select.
    __m512i out = _mm512_ternarylogic_epi32(m, px, vl, 0xAC);
    if (_mm512_cmplt_epu32_mask(px, opaque) != 0) {
      // The alpha lane takes 255 times the alpha, which comes out as the alpha.
      const __m512i full = _mm512_or_si512(out, opaque);
      out = _mm512_packus_epi16(
          times_alpha_512(_mm512_unpacklo_epi8(full, zero), _mm512_shuffle_epi8(px, alpha_lo)),
          times_alpha_512(_mm512_unpackhi_epi8(full, zero), _mm512_shuffle_epi8(px, alpha_hi)));
    }
    if (stream)
      _mm512_stream_si512(reinterpret_cast<__m512i*>(dst + i), out);
    else
      _mm512_storeu_si512(dst + i, out);
  }
  if (stream) _mm_sfence();  // the streamed stores are seen before anything after
  recolour_pixels(src + 4 * i, dst + i, n - i, dark, middle, bright, levels);
}
PICTAVINE_AVX512_END
#endif

}  // namespace

void whole_picture(Bitmap& out, const std::uint8_t* bgra, int width, int height, int palette, int level) {
  if (out.width() != width || out.height() != height) out = Bitmap(width, height);
  if (out.empty()) return;
  const std::uint32_t lv = static_cast<std::uint32_t>(std::clamp(level, 0, 255)) * 0x010101u;
  const std::size_t n = static_cast<std::size_t>(width) * height;
  const std::uint32_t dark = replaced_channel(palette, 1), middle = replaced_channel(palette, 2),
                      bright = replaced_channel(palette, 3);
#if PICTAVINE_SIMD_X86
  if (simd::level() == simd::Level::kAvx512) {
    recolour_pixels_avx512(bgra, out.data(), n, dark, middle, bright, lv);
    return;
  }
  if (simd::level() == simd::Level::kAvx2) {
    recolour_pixels_avx2(bgra, out.data(), n, dark, middle, bright, lv);
    return;
  }
#endif
  simd::run<recolour_pixels>(bgra, out.data(), n, dark, middle, bright, lv);
}

}  // namespace render::filters
