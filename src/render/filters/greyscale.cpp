// Grey = 0.299 R + 0.587 G + 0.114 B (ITU-R BT.601 luma), in 16-bit fixed point.
#include "render/filters/greyscale.h"

#include <cstddef>
#include <cstdint>

#include "render/filters/output.h"
#include "render/filters/simd.h"

namespace render::filters {

namespace {

// BT.601 weights in 1/65536ths, rounded so that they add up to exactly 65536:
// white stays white and any grey stays the same grey. Since the weights sum to
// one, the grey never exceeds the alpha, so premultiplied pixels stay valid.
constexpr std::uint32_t kRed = 19595, kGreen = 38470, kBlue = 7471;
static_assert(kRed + kGreen + kBlue == 65536);

// Plain shifts, masks and 32-bit multiplies on independent pixels: the loop
// vectorises, so it runs close to memory speed.
PICTAVINE_KERNEL void grey_pixels(const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = src[i];
    const std::uint32_t y =
        (((p >> 16) & 0xff) * kRed + ((p >> 8) & 0xff) * kGreen + (p & 0xff) * kBlue + 32768) >> 16;
    dst[i] = (p & 0xff000000u) | (y * 0x010101u);
  }
}

}  // namespace

void greyscale(Bitmap& out, const Bitmap& in) {
  match_size(out, in);
  simd::run<grey_pixels>(in.data(), out.data(), static_cast<std::size_t>(in.width()) * in.height());
}

}  // namespace render::filters
