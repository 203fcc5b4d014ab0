/*
 * Generates the benchmark pictures from fixed seeds, and the geometry of the perspective test. The
 * frame is a cut of the photo, other sizes are cut or tiled from it, and the raw file holds its
 * bytes. The quad's corners are fixed for a photo-sized target and scaled for others; inverting
 * the projection they define tells each target pixel where in the source it comes from. Shared
 * pictures are built on first use and kept until the process ends.
 */
#include "bench_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace bench {

namespace {

render::Bitmap make_photo() {
  render::Bitmap b(kPhotoWidth, kPhotoHeight);
  std::mt19937 rng(20240607);
  std::uniform_int_distribution<int> noise(-24, 24);
  for (int y = 0; y < kPhotoHeight; ++y) {
    std::uint32_t* row = b.row(y);
    for (int x = 0; x < kPhotoWidth; ++x) {
      // Broad gradients and a slow wave, like sky and shading; noise like grain.
      const double wave = 60 * std::sin(x / 310.0) * std::cos(y / 270.0);
      // Clamping keeps each value within its byte when the channels are packed. Red can reach 40 +
      // 170 + 60 + 24 = 294, which becomes 255, and can fall below 0 where the wave is negative.
      const auto ch = [&](double v) {
        return static_cast<std::uint32_t>(std::clamp(static_cast<int>(v) + noise(rng), 0, 255));
      };
      const std::uint32_t r = ch(40 + 170.0 * x / kPhotoWidth + wave);
      const std::uint32_t g = ch(60 + 150.0 * y / kPhotoHeight - wave / 2);
      const std::uint32_t bl = ch(200 - 120.0 * (x + y) / (kPhotoWidth + kPhotoHeight));
      row[x] = 0xff000000u | (r << 16) | (g << 8) | bl;  // opaque: premultiplied is straight
    }
  }
  return b;
}

// Projective map of the unit square onto corners[0..3] (P. Heckbert,
// "Fundamentals of Texture Mapping and Image Warping", 1989), as a 3x3 matrix.
struct Homography {
  double m[3][3];
};

// The corners c[0] to c[3] are the images of (0, 0), (1, 0), (1, 1) and (0, 1). A parallelogram
// gives sx = sy = 0, so g = h = 0 and the map is affine. The photo-sized corners give sx = 1300,
// sy = 0 and den = -10530000, hence g = 0 and h = -1/3. If c[1], c[2] and c[3] lie on one line,
// den is 0.
Homography square_to_quad(const render::PointF c[4]) {
  const double sx = c[0].x - c[1].x + c[2].x - c[3].x, sy = c[0].y - c[1].y + c[2].y - c[3].y;
  const double dx1 = c[1].x - c[2].x, dx2 = c[3].x - c[2].x, dy1 = c[1].y - c[2].y, dy2 = c[3].y - c[2].y;
  const double den = dx1 * dy2 - dx2 * dy1;
  const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
  return {{{c[1].x - c[0].x + g * c[1].x, c[3].x - c[0].x + h * c[3].x, c[0].x},
           {c[1].y - c[0].y + g * c[1].y, c[3].y - c[0].y + h * c[3].y, c[0].y},
           {g, h, 1}}};
}

// The inverse up to scale (the adjugate), which is all a projective map needs.
Homography adjugate(const Homography& h) {
  const auto& m = h.m;
  Homography r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Cyclic indexes give each cofactor its sign without a separate factor of -1. The columns of
      // m follow i and its rows follow j because the adjugate is the transposed cofactor matrix.
      const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
      r.m[i][j] = m[a][c] * m[b][d] - m[a][d] * m[b][c];
    }
  return r;
}

}  // namespace

const render::Bitmap& photo() {
  static const render::Bitmap p = make_photo();
  return p;
}

render::Bitmap photo_sized(int width, int height) {
  const render::Bitmap& p = photo();
  render::Bitmap b(width, height);
  // Rows wrap round at the photo's height, and each row is filled in strips. A width of 5000
  // copies 4000 pixels, then the remaining 1000.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; x += p.width())
      std::copy_n(p.row(y % p.height()), std::min(p.width(), width - x), b.row(y) + x);
  return b;
}

const render::Bitmap& frame() {
  static const render::Bitmap f = photo().copy_rect({0, 0, kFrameWidth, kFrameHeight});
  return f;
}

const render::Bitmap& ui_frame() {
  static const render::Bitmap f = [] {
    render::Bitmap b(kFrameWidth, kFrameHeight);
    for (int y = 0; y < kFrameHeight; ++y) {
      std::uint32_t* row = b.row(y);
      for (int x = 0; x < kFrameWidth; ++x)
        row[x] = y < 32                ? 0xff2d3e6eu + static_cast<std::uint32_t>(y)
                 : x < kFrameWidth / 5 ? 0xffdadde2u
                                       : 0xfff6f6f8u;
    }
    std::mt19937 rng(3);
    // Each mark is a 7 x 12 coverage mask: about a quarter of its pixels full, a quarter half
    // covered and half empty.
    std::vector<std::array<std::uint8_t, 7 * 12>> glyphs(64);
    for (auto& g : glyphs)
      for (auto& v : g) v = static_cast<std::uint8_t>(rng() % 4 == 0 ? 255 : rng() % 3 == 0 ? 128 : 0);
    for (int top = 40; top + 12 < kFrameHeight; top += 18)
      for (int left = 8; left + 7 < kFrameWidth; left += 7) {
        if (rng() % 7 == 0) continue;  // a space
        const auto& g = glyphs[rng() % glyphs.size()];
        for (int y = 0; y < 12; ++y)
          for (int x = 0; x < 7; ++x) {
            std::uint32_t& px = b.row(top + y)[left + x];
            // Coverage blends a dark ink of 20 over the panel. 255 gives 20, 0 leaves the panel,
            // and 128 over 0xf6 gives (2560 + 246 * 127) / 255 = 132.
            const std::uint32_t a = g[y * 7 + x];
            std::uint32_t out = 0xff000000u;
            for (int shift = 0; shift < 24; shift += 8)
              out |= ((20 * a + ((px >> shift) & 0xff) * (255 - a)) / 255) << shift;
            px = out;
          }
      }
    return b;
  }();
  return f;
}

void quad_corners(render::PointF corners[4]) {
  // A picture leaning back: the top edge shorter than the bottom one.
  corners[0] = {700, 250};
  corners[1] = {3300, 250};
  corners[2] = {3950, 2950};
  corners[3] = {50, 2950};
}

bool write_photo_raw(const std::string& path) {
  const std::vector<std::uint8_t> bytes = photo().read_rgba(photo().rect());
  // The file closes itself on return. A failed open gives null, which is tested before the write.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  return f && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

void quad_corners(render::PointF corners[4], int width, int height) {
  quad_corners(corners);
  const double sx = double(width) / kPhotoWidth, sy = double(height) / kPhotoHeight;
  for (int k = 0; k < 4; ++k) corners[k].x *= sx, corners[k].y *= sy;
}

std::vector<float> quad_map(int width, int height) {
  render::PointF corners[4];
  quad_corners(corners, width, height);
  const Homography inv = adjugate(square_to_quad(corners));
  const auto& m = inv.m;
  std::vector<float> map(static_cast<std::size_t>(width) * height * 2);
  std::size_t i = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The projection works on pixel centres, hence + 0.5 here. The - 0.5 below returns to
      // coordinates where whole numbers are centres, so the source's top left corner (u = v = 0)
      // becomes -0.5, -0.5. Dividing by w also cancels the adjugate's unknown scale.
      const double px = x + 0.5, py = y + 0.5;
      const double w = m[2][0] * px + m[2][1] * py + m[2][2];
      const double u = (m[0][0] * px + m[0][1] * py + m[0][2]) / w;
      const double v = (m[1][0] * px + m[1][1] * py + m[1][2]) / w;
      map[i++] = static_cast<float>(u * width - 0.5);
      map[i++] = static_cast<float>(v * height - 0.5);
    }
  return map;
}

bool write_quad_map(const std::string& path, int width, int height) {
  const std::vector<float> map = quad_map(width, height);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  return f && std::fwrite(map.data(), sizeof(float), map.size(), f.get()) == map.size();
}

}  // namespace bench
