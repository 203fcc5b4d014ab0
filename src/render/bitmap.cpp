/*
 * Converts between straight channels and the stored premultiplied words. Colours are premultiplied
 * on the way in by set, fill and the byte readers, and divided back on the way out by get,
 * read_bgra and read_rgba, while copy_rect moves stored words unchanged. Rectangles may hang over
 * the edges, and what lies outside comes out as zeros.
 */
#include "render/bitmap.h"

#include <algorithm>
#include <cstring>

namespace render {

// 0xFF8000 gives r 0, g 128 and b 255, since red sits in the lowest byte.
Rgba rgba_from_colour(Colour c, std::uint8_t alpha) {
  return {static_cast<std::uint8_t>(c & 0xff), static_cast<std::uint8_t>((c >> 8) & 0xff),
          static_cast<std::uint8_t>((c >> 16) & 0xff), alpha};
}

Colour colour_from_rgba(Rgba p) {
  return static_cast<Colour>(p.r) | (static_cast<Colour>(p.g) << 8) | (static_cast<Colour>(p.b) << 16);
}

static inline std::uint32_t mul255(std::uint32_t c, std::uint32_t a) {
  // Exact rounding of c * a / 255.
  std::uint32_t t = c * a + 128;
  // For c 200 and a 128, t is 25728; adding t >> 8, which is 100, gives 25828, and the last shift
  // gives 100, the rounding of 100.39.
  return (t + (t >> 8)) >> 8;
}

std::uint32_t premultiply(Rgba p) {
  std::uint32_t a = p.a;
  return (a << 24) | (mul255(p.r, a) << 16) | (mul255(p.g, a) << 8) | mul255(p.b, a);
}

Rgba unpremultiply(std::uint32_t px) {
  std::uint32_t a = px >> 24;
  // Avoids dividing by zero; a fully transparent word has no colour left to recover.
  if (a == 0) return {0, 0, 0, 0};
  auto un = [a](std::uint32_t c) {
    // Adding a / 2 rounds to nearest. Small alphas lose detail: 200 at alpha 128 is stored as 100
    // and comes back as 199. The limit below matters for words whose channel exceeds their alpha.
    std::uint32_t v = (c * 255 + a / 2) / a;
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
  };
  return {un((px >> 16) & 0xff), un((px >> 8) & 0xff), un(px & 0xff), static_cast<std::uint8_t>(a)};
}

Bitmap::Bitmap(int width, int height)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(static_cast<std::size_t>(m_width) * m_height, 0u) {}

Bitmap Bitmap::unset(int width, int height) {
  Bitmap b;
  b.m_width = std::max(width, 0);
  b.m_height = std::max(height, 0);
  // The vector's allocator leaves new words unset, so each must be written before it is read.
  b.m_pixels.resize(static_cast<std::size_t>(b.m_width) * b.m_height);
  return b;
}

Rgba Bitmap::get(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {};
  return unpremultiply(at(x, y));
}

void Bitmap::set(int x, int y, Rgba p) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  at(x, y) = premultiply(p);
}

void Bitmap::fill(Colour c, std::uint8_t alpha) {
  std::fill(m_pixels.begin(), m_pixels.end(), premultiply(rgba_from_colour(c, alpha)));
}

Bitmap Bitmap::copy_rect(IntRect r) const {
  Bitmap out(r.w, r.h);
  for (int y = 0; y < out.m_height; ++y) {
    int sy = r.y + y;
    if (sy < 0 || sy >= m_height) continue;
    // Clips the columns to both bitmaps. With r.x -3, r.w 10 and a source 5 wide, x0 is 3 and x1
    // is 8, so source columns 0 to 4 land in 3 to 7.
    int x0 = std::max(0, -r.x), x1 = std::min(out.m_width, m_width - r.x);
    if (x1 > x0) std::memcpy(out.row(y) + x0, row(sy) + r.x + x0, sizeof(std::uint32_t) * (x1 - x0));
  }
  return out;
}

std::vector<std::uint8_t> Bitmap::read_bgra(IntRect r) const {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(r.w, 0)) * std::max(r.h, 0) * 4, 0);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      Rgba p = get(r.x + x, r.y + y);
      std::uint8_t* o = &out[(static_cast<std::size_t>(y) * r.w + x) * 4];
      o[0] = p.b, o[1] = p.g, o[2] = p.r, o[3] = p.a;
    }
  return out;
}

std::vector<std::uint8_t> Bitmap::read_rgba(IntRect r) const {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(r.w, 0)) * std::max(r.h, 0) * 4, 0);
  for (int y = 0; y < r.h; ++y) {
    int sy = r.y + y;
    if (sy < 0 || sy >= m_height) continue;
    const std::uint32_t* src = row(sy);
    std::uint8_t* o = &out[static_cast<std::size_t>(y) * r.w * 4];
    for (int x = 0; x < r.w; ++x, o += 4) {
      int sx = r.x + x;
      if (sx < 0 || sx >= m_width) continue;
      std::uint32_t px = src[sx];
      std::uint32_t a = px >> 24;
      // Opaque words hold their straight channels already, so the division is skipped; fully
      // transparent ones keep the zeros from the start.
      if (a == 255) {
        o[0] = (px >> 16) & 0xff, o[1] = (px >> 8) & 0xff, o[2] = px & 0xff, o[3] = 255;
      } else if (a != 0) {
        Rgba p = unpremultiply(px);
        o[0] = p.r, o[1] = p.g, o[2] = p.b, o[3] = p.a;
      }
    }
  }
  return out;
}

// Straight 4-byte pixels, red at byte `r` and blue at byte `b`, premultiplied into a bitmap.
template <int r, int b>
static Bitmap from_bytes(const std::uint8_t* bytes, int width, int height) {
  Bitmap out(width, height);
  // Uses the bitmap's own size, where negative sides are already 0. The caller must supply four
  // bytes for each pixel.
  std::size_t n = static_cast<std::size_t>(out.width()) * out.height();
  std::uint32_t* px = out.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = bytes + i * 4;
    px[i] = premultiply({p[r], p[1], p[b], p[3]});
  }
  return out;
}

Bitmap Bitmap::from_bgra(const std::uint8_t* bytes, int width, int height) {
  return from_bytes<2, 0>(bytes, width, height);
}

Bitmap Bitmap::from_rgba(const std::uint8_t* bytes, int width, int height) {
  return from_bytes<0, 2>(bytes, width, height);
}

}  // namespace render
