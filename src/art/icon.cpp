#include "art/icon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace art {

namespace {

// Colours as straight floats, so shapes blend without rounding on the way.
struct Paint {
  double r = 0, g = 0, b = 0, a = 0;  // premultiplied
};
Paint rgb(int hex, double alpha = 1) {
  return {((hex >> 16) & 255) / 255.0 * alpha, ((hex >> 8) & 255) / 255.0 * alpha,
          (hex & 255) / 255.0 * alpha, alpha};
}
Paint mix(Paint a, Paint b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
void over(Paint& dst, Paint src) {
  const double k = 1 - src.a;
  dst = {src.r + dst.r * k, src.g + dst.g * k, src.b + dst.b * k, src.a + dst.a * k};
}

struct Vec {
  double x, y;
};

bool in_rounded_box(Vec p, double x0, double y0, double x1, double y1, double r) {
  if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) return false;
  const double cx = std::clamp(p.x, x0 + r, x1 - r), cy = std::clamp(p.y, y0 + r, y1 - r);
  return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= r * r;
}

bool in_circle(Vec p, Vec c, double r) {
  return (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) <= r * r;
}

// A picture standing at `centre`, `half` its half width and height, turned by
// `degrees`: the point in its own frame, from (-1, -1) to (1, 1) over the box.
Vec in_picture(Vec p, Vec centre, Vec half, double degrees) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const double dx = p.x - centre.x, dy = p.y - centre.y;
  return {(dx * c + dy * s) / half.x, (-dx * s + dy * c) / half.y};
}

// A leaf: a pointed oval from its stem at `base`, `degrees` from the x axis.
bool in_leaf(Vec p, Vec base, double length, double degrees) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const double dx = p.x - base.x, dy = p.y - base.y;
  const double u = (dx * c + dy * s) / length, v = (-dx * s + dy * c) / length;
  if (u < 0 || u > 1) return false;
  return std::abs(v) <= 0.42 * std::sin(u * std::numbers::pi) * (1 - 0.25 * u);
}

// A framed picture: true with the point in its inside's own frame when it lies
// in the inside; the white frame ring is painted on `out` here.
bool framed(Paint& out, Vec p, Vec centre, Vec half, double degrees, Vec& inside) {
  constexpr double kFrame = 0.028;
  const Vec outer = in_picture(p, centre, half, degrees);
  if (std::abs(outer.x) > 1 || std::abs(outer.y) > 1) return false;
  inside = in_picture(p, centre, {half.x - kFrame, half.y - kFrame}, degrees);
  if (std::abs(inside.x) <= 1 && std::abs(inside.y) <= 1) return true;
  over(out, rgb(0xF4F1EE));
  return false;
}

// The icon at one point of the unit square (y downwards).
Paint icon_at(Vec p) {
  Paint out;
  // The tile.
  if (!in_rounded_box(p, 0.04, 0.04, 0.96, 0.96, 0.19)) return out;
  over(out, mix(rgb(0x3A4656), rgb(0x1F252E), (p.y - 0.04) / 0.92));

  // The back picture: a landscape with a sun.
  Vec q;
  if (framed(out, p, {0.42, 0.40}, {0.30, 0.22}, -9, q)) {
    over(out, mix(rgb(0x6FB4E8), rgb(0xCDE8F7), (q.y + 1) / 1.5));
    if (in_circle(q, {0.45, -0.35}, 0.28)) over(out, rgb(0xF6C445));
    if (in_circle(q, {-0.55, 1.9}, 1.45)) over(out, rgb(0x3F8A4F));
    if (in_circle(q, {0.9, 2.3}, 1.65)) over(out, rgb(0x5DAA55));
  }

  // The front picture, see-through: the merge the program makes.
  if (framed(out, p, {0.60, 0.63}, {0.25, 0.20}, 7, q)) {
    Paint blue = mix(rgb(0x3C8AC9), rgb(0x2A5FA0), (q.x + q.y + 2) / 4);
    if (std::abs(q.x) * 0.8 + std::abs(q.y) <= 0.55) blue = rgb(0xA9D3F5);
    constexpr double kSeeThrough = 0.78;
    over(out, {blue.r * kSeeThrough, blue.g * kSeeThrough, blue.b * kSeeThrough, kSeeThrough});
  }

  // The vine: a stem climbing from the bottom-left corner, with leaves on its outer side.
  const Vec stem{0.36, 0.90};
  constexpr double kRadius = 0.24, kWidth = 0.03;
  const double d = std::hypot(p.x - stem.x, p.y - stem.y);
  const double angle = std::fmod(std::atan2(p.y - stem.y, p.x - stem.x) * 180 / std::numbers::pi + 360, 360);
  if (std::abs(d - kRadius) <= kWidth / 2 && angle >= 175 && angle <= 282) over(out, rgb(0x4F8F32));
  struct Leaf {
    double at, turn, length;
    int colour;
  };
  for (const Leaf& leaf :
       {Leaf{188, -40, 0.15, 0x7FC24A}, Leaf{222, -10, 0.17, 0x6BB43F}, Leaf{258, 30, 0.15, 0x8ED257}}) {
    const double a = leaf.at * std::numbers::pi / 180;
    const Vec base{stem.x + kRadius * std::cos(a), stem.y + kRadius * std::sin(a)};
    if (in_leaf(p, base, leaf.length, leaf.at + leaf.turn)) over(out, rgb(leaf.colour));
  }
  return out;
}

}  // namespace

render::Bitmap icon_bitmap(int size) {
  render::Bitmap b(size, size);
  // Small icons get more samples a pixel, so thin parts still show.
  const int n = size <= 32 ? 8 : 4;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      Paint sum;
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          Paint s = icon_at({(x + (i + 0.5) / n) / size, (y + (j + 0.5) / n) / size});
          sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b, sum.a + s.a};
        }
      const double k = 1.0 / (n * n);
      const double a = sum.a * k;
      auto channel = [&](double v) {
        return static_cast<std::uint8_t>(std::lround(a > 0 ? std::clamp(v * k / a, 0.0, 1.0) * 255 : 0));
      };
      b.set(
          x, y,
          {channel(sum.r), channel(sum.g), channel(sum.b), static_cast<std::uint8_t>(std::lround(a * 255))});
    }
  return b;
}

}  // namespace art
