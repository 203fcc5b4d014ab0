// Class by r + g + b (dark <= 255 < middle <= 510 < bright); its channel = level; then c * a / 255.
#include "render/filters/whole_picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "render/filters/simd.h"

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

}  // namespace

void whole_picture(Bitmap& out, const std::uint8_t* bgra, int width, int height, int palette, int level) {
  if (out.width() != width || out.height() != height) out = Bitmap(width, height);
  if (out.empty()) return;
  const std::uint32_t lv = static_cast<std::uint32_t>(std::clamp(level, 0, 255)) * 0x010101u;
  simd::run<recolour_pixels>(bgra, out.data(), static_cast<std::size_t>(width) * height,
                             replaced_channel(palette, 1), replaced_channel(palette, 2),
                             replaced_channel(palette, 3), lv);
}

}  // namespace render::filters
