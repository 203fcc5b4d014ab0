#include "render/painter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "render/filters/simd.h"
#include "render/parallel.h"

using namespace render;

namespace {

// Letters name distinct premultiplied pixels, so an expected picture reads as a grid.
std::uint32_t letter_pixel(char ch) {
  // blue, green, red, grey, half-transparent red, a dark mix; '.' is clear
  static constexpr char kLetters[] = "ABCDEF";
  static constexpr std::uint32_t kPixels[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u,
                                              0xFF808080u, 0x80400000u, 0xFF102030u};
  if (ch == '.') return 0;
  const char* at = std::strchr(kLetters, ch);
  return at && *at ? kPixels[at - kLetters] : 0xFFFFFFFFu;
}

Bitmap from_rows(const std::vector<std::string>& rows) {
  Bitmap b(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) b.at(x, y) = letter_pixel(rows[y][x]);
  return b;
}

// Every pixel, with the first difference named.
void expect_same(const Bitmap& got, const Bitmap& want) {
  ASSERT_EQ(got.width(), want.width());
  ASSERT_EQ(got.height(), want.height());
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x)
      ASSERT_EQ(got.at(x, y), want.at(x, y)) << "at (" << x << ", " << y << ")";
}

// The asymmetric 3x2 fixture: a flip, a turn or a swapped axis all show.
const std::vector<std::string> kFixture = {"ABC", "DEF"};

Placement at(double x, double y) {
  Placement p;
  p.x = x, p.y = y;
  return p;
}

}  // namespace

// ---- draw_image ----------------------------------------------------------------

TEST(DrawImage, TranslationIsPixelExact) {
  const Bitmap src = from_rows(kFixture);
  Bitmap dst(6, 4);
  draw_image(dst, src, src.rect(), at(2, 1));
  expect_same(dst, from_rows({"......", "..ABC.", "..DEF.", "......"}));

  // The origin names the point that lands on (x, y).
  Bitmap moved(6, 4);
  Placement p = at(3, 2);
  p.xorigin = 1, p.yorigin = 1;
  draw_image(moved, src, src.rect(), p);
  expect_same(moved, dst);

  // A hair off whole pixels (as computed positions often are) must not blur.
  Bitmap nearly(6, 4);
  draw_image(nearly, src, src.rect(), at(2 + 1e-4, 1 - 1e-4));
  expect_same(nearly, dst);
}

// Edges through pixel centres: a centre on the left/top edge is inside, on the
// right/bottom edge outside, so abutting pictures neither overlap nor gap.
TEST(DrawImage, AbuttingPicturesOnHalfPixelsPaintEachPixelOnce) {
  Bitmap src(3, 1);
  src.fill(kWhite);
  for (double angle : {0.0, 90.0}) {
    SCOPED_TRACE(angle);
    Bitmap dst(8, 8);
    for (double offset : {0.5, 3.5}) {
      Placement p = angle == 0 ? at(offset, 0.5) : at(0.5, 7.5 - offset + 0.5);
      p.alpha = 0.5, p.angle = angle;
      draw_image(dst, src, src.rect(), p);
    }
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const int along = angle == 0 ? x : 7 - y, across = angle == 0 ? y : x;
        const bool inside = along < 6 && across == 0;
        EXPECT_EQ(dst.at(x, y) >> 24, inside ? 128u : 0u) << x << "," << y;
      }
  }
}

TEST(DrawImage, SubRectangleDrawsOnlyThatPart) {
  const Bitmap src = from_rows(kFixture);
  Bitmap dst(3, 2);
  draw_image(dst, src, {1, 0, 2, 2}, at(0, 0));
  expect_same(dst, from_rows({"BC.", "EF."}));
}

// Counterclockwise on screen: the picture's right end turns upwards.
TEST(DrawImage, QuarterTurnsGoCounterclockwiseOnScreen) {
  struct Case {
    double angle, x, y;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {90, 0, 3, {"CF", "BE", "AD"}},  {-270, 0, 3, {"CF", "BE", "AD"}}, {180, 3, 2, {"FED", "CBA"}},
      {270, 2, 0, {"DA", "EB", "FC"}}, {-90, 2, 0, {"DA", "EB", "FC"}},  {360, 0, 0, {"ABC", "DEF"}},
  };
  const Bitmap src = from_rows(kFixture);
  for (const Case& c : cases) {
    SCOPED_TRACE("angle " + std::to_string(c.angle));
    Bitmap dst(static_cast<int>(c.want[0].size()), static_cast<int>(c.want.size()));
    Placement p = at(c.x, c.y);
    p.angle = c.angle;
    draw_image(dst, src, src.rect(), p);
    expect_same(dst, from_rows(c.want));
  }
}

TEST(DrawImage, MirroredScalesFlipAboutTheOrigin) {
  const Bitmap src = from_rows(kFixture);
  struct Case {
    double xs, ys, x, y;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {-1, 1, 3, 0, {"CBA", "FED"}},
      {1, -1, 0, 2, {"DEF", "ABC"}},
      {-1, -1, 3, 2, {"FED", "CBA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.xs) + " " + std::to_string(c.ys));
    Bitmap dst(3, 2);
    Placement p = at(c.x, c.y);
    p.xscale = c.xs, p.yscale = c.ys;
    draw_image(dst, src, src.rect(), p);
    expect_same(dst, from_rows(c.want));
  }
}

TEST(DrawImage, ScaleTwoCoversTheDoubledBoxAndBlendsBetween) {
  Bitmap src(2, 1);
  src.at(0, 0) = letter_pixel('A');  // blue
  src.at(1, 0) = letter_pixel('C');  // red
  Bitmap dst(6, 4);
  Placement p = at(1, 1);
  p.xscale = p.yscale = 2;
  draw_image(dst, src, src.rect(), p);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 2;
      EXPECT_EQ(dst.at(x, y) >> 24, inside ? 255u : 0u) << x << "," << y;
    }
  // The outer columns are the edge pixels (samples clamp); the inner two mix
  // a quarter and three quarters.
  for (int y = 1; y <= 2; ++y) {
    EXPECT_EQ(dst.at(1, y), letter_pixel('A'));
    EXPECT_EQ(dst.at(4, y), letter_pixel('C'));
    const Rgba l = dst.get(2, y), r = dst.get(3, y);
    EXPECT_NEAR(l.r, 64, 1);
    EXPECT_NEAR(l.b, 191, 1);
    EXPECT_NEAR(r.r, 191, 1);
    EXPECT_NEAR(r.b, 64, 1);
  }
}

// The drawn pixels are those whose centres fall inside the turned rectangle.
TEST(DrawImage, RotatedCoverageFollowsPixelCentres) {
  Bitmap src(10, 6);
  src.fill(0x00FF00);
  for (double angle : {30.0, 45.0, 137.0, -20.0}) {
    SCOPED_TRACE(angle);
    Bitmap dst(30, 30);
    Placement p = at(15, 15);
    p.xorigin = 5, p.yorigin = 3;
    p.xscale = 1.3, p.yscale = 0.8;
    p.angle = angle;
    draw_image(dst, src, src.rect(), p);
    const double r = angle * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) {
        // Turn the centre back clockwise on screen, then unscale.
        const double rx = x + 0.5 - 15, ry = y + 0.5 - 15;
        const double u = (rx * c - ry * s) / 1.3 + 5, v = (rx * s + ry * c) / 0.8 + 3;
        const double margin = std::min({u, 10 - u, v, 6 - v});
        if (std::abs(margin) < 1e-6) continue;
        EXPECT_EQ(dst.at(x, y), margin > 0 ? 0xFF00FF00u : 0u) << x << "," << y;
      }
  }
}

TEST(DrawImage, HalfTransparentPixelOverWhiteIsNotDarkened) {
  // Straight red at alpha 128 over white: red stays full, green and blue drop
  // by half, on the copy path and on the resampling path alike.
  Bitmap src(1, 1);
  src.set(0, 0, {255, 0, 0, 128});
  for (double scale : {1.0, 3.0}) {
    SCOPED_TRACE(scale);
    Bitmap dst(4, 4);
    dst.fill(kWhite);
    Placement p = at(0, 0);
    p.xscale = p.yscale = scale;
    draw_image(dst, src, src.rect(), p);
    const Rgba got = dst.get(0, 0);
    EXPECT_EQ(got.a, 255);
    EXPECT_EQ(got.r, 255);
    EXPECT_NEAR(got.g, 127, 1);
    EXPECT_NEAR(got.b, 127, 1);
  }
}

TEST(DrawImage, SampleBetweenOpaqueAndClearIsRedWithLessAlpha) {
  Bitmap src(2, 1);
  src.set(0, 0, {255, 0, 0, 255});  // the neighbour stays transparent black
  Bitmap dst(8, 1);
  Placement p = at(0, 0);
  p.xscale = 4;
  draw_image(dst, src, src.rect(), p);
  bool saw_partial = false;
  for (int x = 0; x < 8; ++x) {
    const Rgba c = dst.get(x, 0);
    if (c.a == 0) continue;
    EXPECT_EQ(c.r, 255) << x;  // straight colour never dims toward black
    EXPECT_EQ(c.g, 0);
    saw_partial |= c.a > 0 && c.a < 255;
  }
  EXPECT_TRUE(saw_partial);
  // Drawn over white the fade goes to white, never through a dark band.
  Bitmap white(8, 1);
  white.fill(kWhite);
  draw_image(white, src, src.rect(), p);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(white.get(x, 0).r, 255) << x;
}

TEST(DrawImage, OpacityScalesTheSource) {
  Bitmap src(1, 1);
  src.set(0, 0, {255, 0, 0, 255});
  struct Case {
    double alpha;
    int r, b;
  };
  for (const Case& c : {Case{0, 0, 255}, Case{0.5, 128, 127}, Case{1, 255, 0}, Case{2, 255, 0}}) {
    for (double scale : {1.0, 2.0}) {
      SCOPED_TRACE(std::to_string(c.alpha) + " scale " + std::to_string(scale));
      Bitmap dst(2, 2);
      dst.fill(0xFF0000);  // blue
      Placement p = at(0, 0);
      p.alpha = c.alpha, p.xscale = p.yscale = scale;
      draw_image(dst, src, src.rect(), p);
      const Rgba got = dst.get(0, 0);
      EXPECT_NEAR(got.r, c.r, 1);
      EXPECT_NEAR(got.b, c.b, 1);
      EXPECT_EQ(got.a, 255);
    }
  }
}

TEST(DrawImage, ClipsToTheTargetAndIgnoresWildPlacements) {
  const Bitmap src = from_rows(kFixture);
  Bitmap dst(2, 2);
  draw_image(dst, src, src.rect(), at(-1, -1));
  expect_same(dst, from_rows({"EF", ".."}));

  Bitmap untouched(4, 4);
  const Bitmap blank = untouched;
  const Placement wild[] = {at(10, 0), at(-3, 0), at(0, 4), at(1e12, -1e12), at(NAN, 0)};
  for (const Placement& p : wild) draw_image(untouched, src, src.rect(), p);
  Placement huge = at(2, 2);
  huge.xscale = 1e-12;
  draw_image(untouched, src, src.rect(), huge);
  draw_image(untouched, src, {5, 5, 3, 3}, at(0, 0));  // a source rectangle off the image
  expect_same(untouched, blank);

  // A huge scale fills the whole target from one clamped sample region.
  Placement big = at(0, 0);
  big.xscale = big.yscale = 1e6;
  draw_image(untouched, src, src.rect(), big);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(untouched.at(x, y), letter_pixel('A'));
}

TEST(DrawImage, ThreadedDrawMatchesSingleThreaded) {
  Bitmap src(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      src.set(x, y, {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), std::uint8_t(x + y)});
  Placement p = at(400, 300);
  p.xorigin = 150, p.yorigin = 100, p.xscale = 2.7, p.yscale = 2.2, p.angle = 33, p.alpha = 0.8;
  Bitmap one(800, 600), many(800, 600);
  set_render_threads(1);
  draw_image(one, src, src.rect(), p);
  set_render_threads(0);
  draw_image(many, src, src.rect(), p);
  EXPECT_EQ(one, many);
  long opaque = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) opaque += one.at(x, y) != 0;
  EXPECT_GT(opaque, 100000);  // the draw really covered a large area
}

// Every instruction-set copy of the draws against the plain copy: a table of
// transforms of a small asymmetric picture (random colours and opacities, one
// red corner) over a patterned target, wide enough that rows span several chunks.
TEST(DrawImage, EveryInstructionSetDrawsThePlainCopysPixels) {
  Bitmap src(37, 23);
  std::uint32_t seed = 7;
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      src.set(x, y,
              {std::uint8_t(seed >> 8), std::uint8_t(seed >> 16), std::uint8_t(seed >> 24),
               std::uint8_t(x < 5 && y < 3 ? 255 : (seed >> 4) | 0x0F)});
    }
  src.set(0, 0, {255, 0, 0, 255});
  Bitmap backdrop(620, 300);
  for (int y = 0; y < backdrop.height(); ++y)
    for (int x = 0; x < backdrop.width(); ++x)
      backdrop.set(x, y,
                   {std::uint8_t(x * 3), std::uint8_t(y * 5), 200, std::uint8_t(x % 7 == 0 ? 90 : 255)});

  struct Case {
    const char* name;
    double x, y, xorigin, yorigin, xscale, yscale, angle, alpha;
  };
  const Case placements[] = {
      {"whole pixel move", 40, 30, 0, 0, 1, 1, 0, 1},
      {"whole pixel move, half opacity", 41, 29, 0, 0, 1, 1, 0, 0.5},
      {"half pixel move", 40.5, 30.25, 0, 0, 1, 1, 0, 1},
      {"scale up past several chunks", 10, 5, 0, 0, 16.3, 11.7, 0, 1},
      {"rotate 30 and scale", 310, 150, 18, 11, 9.5, 7.25, 30, 0.8},
      {"quarter turn", 300, 200, 18, 11, 6, 6, 90, 1},
      {"mirrored", 500, 20, 0, 0, -12, 9, 0, 1},
      {"shrunk and turned", 300, 150, 18, 11, 0.45, 0.6, -71, 1},
      {"far outside on the left", -1000, 150, 0, 0, 30, 5, 12, 1},
  };
  const PointF quads[][4] = {
      {{20, 10}, {600, 40}, {560, 290}, {50, 260}},    // perspective
      {{100, 20}, {500, 20}, {560, 280}, {160, 280}},  // parallelogram: the affine branch
      {{600, 10}, {30, 40}, {60, 290}, {580, 250}},    // mirrored perspective
  };
  auto draw_all = [&] {
    std::vector<Bitmap> out;
    for (const Case& c : placements) {
      Bitmap dst = backdrop;
      Placement p{c.x, c.y, c.xorigin, c.yorigin, c.xscale, c.yscale, c.angle, c.alpha};
      draw_image(dst, src, src.rect(), p);
      out.push_back(std::move(dst));
    }
    for (const auto& q : quads) {
      Bitmap dst = backdrop;
      draw_quad(dst, src, {1, 2, 33, 20}, q, 0.7);
      out.push_back(std::move(dst));
    }
    Bitmap dst = backdrop;
    draw_image_mapped(dst, src, src.rect(), Affine{7.5, -3.2, 200, 2.1, 6.3, 40}, 1);
    out.push_back(std::move(dst));
    return out;
  };
  const simd::Level best = simd::best_level();
  set_render_threads(1);
  simd::set_level_cap(simd::Level::kBaseline);
  const std::vector<Bitmap> plain = draw_all();
  for (int l = 1; l <= static_cast<int>(best); ++l) {
    const auto level = static_cast<simd::Level>(l);
    SCOPED_TRACE(simd::level_name(level));
    simd::set_level_cap(level);
    ASSERT_EQ(simd::level(), level);
    const std::vector<Bitmap> got = draw_all();
    for (std::size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k < std::size(placements) ? placements[k].name : "quad or map " + std::to_string(k));
      EXPECT_NE(got[k], backdrop) << "the case drew nothing";
      expect_same(got[k], plain[k]);
    }
  }
  simd::set_level_cap(best);
  set_render_threads(0);
}

// ---- draw_quad -----------------------------------------------------------------

TEST(DrawQuad, RectangleCornersMatchThePlainDraw) {
  Bitmap src = from_rows(kFixture);
  struct Case {
    double x, y, xs, ys, angle;
  };
  for (const Case& c :
       {Case{2, 1, 1, 1, 0}, Case{1, 0, 2, 2, 0}, Case{0, 6, 1, 1.5, 90}, Case{7, 1, -2, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.xs) + " " + std::to_string(c.angle));
    Placement p = at(c.x, c.y);
    p.xscale = c.xs, p.yscale = c.ys, p.angle = c.angle;
    Bitmap plain(8, 8), quad(8, 8);
    draw_image(plain, src, src.rect(), p);
    // The same placement's corners, worked out by hand for these turns.
    const double w = 3 * c.xs, h = 2 * c.ys;
    PointF q[4];
    if (c.angle == 0) {
      q[0] = {c.x, c.y}, q[1] = {c.x + w, c.y}, q[2] = {c.x + w, c.y + h}, q[3] = {c.x, c.y + h};
    } else {
      q[0] = {c.x, c.y}, q[1] = {c.x, c.y - w}, q[2] = {c.x + h, c.y - w}, q[3] = {c.x + h, c.y};
    }
    draw_quad(quad, src, src.rect(), q, 1.0);
    expect_same(quad, plain);
  }
}

TEST(DrawImageMapped, APlacementsMapDrawsWhatThePlacementDraws) {
  Bitmap src = from_rows(kFixture);
  struct Case {
    double x, y, xs, ys, angle;
  };
  for (const Case& c : {Case{2.5, 1, 1, 1, 0}, Case{1, 0, 2, 2, 0}, Case{0, 6, 1, 1.5, 90},
                        Case{7, 1, -2, 1, 0}, Case{3, 4, 1.25, 0.75, 30}}) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.xs) + " " + std::to_string(c.angle));
    Placement p = at(c.x, c.y);
    p.xorigin = 1, p.yorigin = 0.5;
    p.xscale = c.xs, p.yscale = c.ys, p.angle = c.angle;
    Bitmap plain(8, 8), mapped(8, 8);
    draw_image(plain, src, src.rect(), p);
    draw_image_mapped(mapped, src, src.rect(), placement_map(p), 1.0);
    expect_same(mapped, plain);
  }
  // A sub-rectangle maps from its own top-left.
  Bitmap plain(8, 8), mapped(8, 8);
  draw_image(plain, src, {1, 0, 2, 2}, at(4, 4));
  draw_image_mapped(mapped, src, {1, 0, 2, 2}, placement_map(at(4, 4)), 1.0);
  expect_same(mapped, plain);
}

// One projective map for the whole quad: a left-right symmetric trapezoid
// keeps the red/blue boundary of a left-red, right-blue source on its axis in
// every row. Two triangles split along a diagonal would bend it.
TEST(DrawQuad, TrapezoidHasNoDiagonalSeam) {
  Bitmap src(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) src.set(x, y, x < 4 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255});
  Bitmap dst(32, 24);
  const PointF q[4] = {{0, 0}, {32, 0}, {25, 24}, {7, 24}};  // no edge crosses a pixel centre
  draw_quad(dst, src, src.rect(), q, 1.0);
  for (int y = 0; y < 24; ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < 32; ++x)
      if (dst.at(x, y) >> 24) {
        if (first < 0) first = x;
        last = x;
      }
    ASSERT_GE(first, 0) << "row " << y;
    EXPECT_EQ(first + last, 31) << "row " << y;  // the row's run is centred
    for (int x = first; x <= last; ++x) {
      ASSERT_EQ(dst.at(x, y) >> 24, 255u) << "gap at " << x << "," << y;
      const Rgba l = dst.get(x, y), r = dst.get(31 - x, y);
      EXPECT_NEAR(l.r, r.b, 2) << x << "," << y;
    }
    EXPECT_EQ(dst.get(first, y).r, 255);
    EXPECT_EQ(dst.get(last, y).b, 255);
  }
}

TEST(DrawQuad, DegenerateQuadsDrawNothingAndOddOnesStayInTheirBox) {
  Bitmap src(4, 4);
  src.fill(0x00FF00);
  const PointF flat[][4] = {
      {{1, 1}, {5, 1}, {9, 1}, {3, 1}},  // all on one line
      {{2, 2}, {2, 2}, {2, 2}, {2, 2}},  // one point
      {{0, 0}, {8, 0}, {8, 8}, {4, 0}},  // three corners in a line
      {{0, 0}, {8, 8}, {8, 8}, {0, 8}},  // two corners the same
  };
  for (const auto& q : flat) {
    Bitmap dst(12, 12);
    draw_quad(dst, src, src.rect(), q, 1.0);
    expect_same(dst, Bitmap(12, 12));
  }
  const PointF odd[][4] = {
      {{0, 0}, {10, 10}, {10, 0}, {0, 10}},  // crossed
      {{0, 0}, {10, 0}, {3, 3}, {0, 10}},    // dented
  };
  for (const auto& q : odd) {
    Bitmap dst(16, 16);
    draw_quad(dst, src, src.rect(), q, 1.0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (x > 10 || y > 10) {
          EXPECT_EQ(dst.at(x, y), 0u) << x << "," << y;
        }
  }
}

// ---- Shapes --------------------------------------------------------------------

// The drawn pixels of a shape as a grid of '#'.
std::vector<std::string> ink(const Bitmap& b) {
  std::vector<std::string> rows;
  for (int y = 0; y < b.height(); ++y) {
    std::string r;
    for (int x = 0; x < b.width(); ++x) r += b.at(x, y) ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

TEST(Shapes, FillRectIncludesBothCornersInAnyOrder) {
  const std::vector<std::string> want = {".....", ".###.", ".###.", "....."};
  for (auto [x1, y1, x2, y2] : {std::array<double, 4>{1, 1, 3, 2}, {3, 2, 1, 1}, {3.9, 1, 1.2, 2.5}}) {
    Bitmap b(5, 4);
    fill_rect(b, x1, y1, x2, y2, 0x0000FF, 1);
    EXPECT_EQ(ink(b), want);
    EXPECT_EQ(b.get(2, 1), (Rgba{255, 0, 0, 255}));
  }
  Bitmap clipped(3, 3);
  fill_rect(clipped, -5, 1, 50, 1, 0x0000FF, 0.5);
  EXPECT_EQ(ink(clipped), (std::vector<std::string>{"...", "###", "..."}));
  EXPECT_NEAR(clipped.get(0, 1).a, 128, 1);
}

TEST(Shapes, ThinLinesCoverEveryPixelEndToEnd) {
  struct Case {
    double x1, y1, x2, y2;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {0, 1, 4, 1, {".....", "#####", "....."}}, {4, 1, 0, 1, {".....", "#####", "....."}},
      {0, 0, 2, 2, {"#....", ".#...", "..#.."}}, {1, 0, 2, 2, {".#...", "..#..", "..#.."}},
      {3, 2, 3, 2, {".....", ".....", "...#."}}, {-10, 0, 10, 0, {"#####", ".....", "....."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1));
    Bitmap b(5, 3);
    draw_line(b, c.x1, c.y1, c.x2, c.y2, 1, 0xFFFFFF, 1);
    EXPECT_EQ(ink(b), c.want);
  }
  // A steep line has exactly one pixel per row, each touching the last.
  Bitmap steep(8, 20);
  draw_line(steep, 1, 0, 6, 19, 1, 0xFFFFFF, 1);
  int prev = -1;
  for (int y = 0; y < 20; ++y) {
    int count = 0, at = -1;
    for (int x = 0; x < 8; ++x)
      if (steep.at(x, y)) ++count, at = x;
    ASSERT_EQ(count, 1) << "row " << y;
    if (prev >= 0) {
      EXPECT_LE(std::abs(at - prev), 1);
    }
    prev = at;
  }
  EXPECT_TRUE(steep.at(1, 0) && steep.at(6, 19));
}

TEST(Shapes, WideLineIsARectangleAroundTheSegment) {
  Bitmap b(8, 6);
  draw_line(b, 1, 2.5, 6, 2.5, 3, 0x00FF00, 1);
  EXPECT_EQ(ink(b), (std::vector<std::string>{"........", ".#####..", ".#####..", ".#####..", "........",
                                              "........"}));
  // Vertical, the same rectangle turned.
  Bitmap v(6, 8);
  draw_line(v, 2.5, 1, 2.5, 6, 3, 0x00FF00, 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(v.at(x, y) != 0, x >= 1 && x <= 3 && y >= 1 && y <= 5) << x << "," << y;
}

TEST(Shapes, TriangleFillsCentresInsideAndSharedEdgesOnce) {
  Bitmap b(5, 5);
  fill_triangle(b, {0, 0}, {4, 0}, {0, 4}, 0xFFFFFF, 1);
  EXPECT_EQ(ink(b), (std::vector<std::string>{"###..", "##...", "#....", ".....", "....."}));

  // Two triangles tiling a region at half opacity: every pixel painted once,
  // whether they share a diagonal, a horizontal edge through pixel centres or
  // a vertical one.
  struct Pair {
    PointF t1[3], t2[3];
    int pixels;  // worked out row by row
  };
  const Pair pairs[] = {
      {{{1, 1}, {6, 1}, {6, 6}}, {{6, 6}, {1, 6}, {1, 1}}, 25},
      {{{6, 1}, {6, 6}, {1, 6}}, {{1, 1}, {1, 6}, {6, 1}}, 25},
      {{{1, 0.5}, {6, 3.5}, {1, 3.5}}, {{1, 3.5}, {6, 3.5}, {1, 6.5}}, 2 + 3 + 5 + 3 + 2},
      {{{0.5, 1}, {3.5, 1}, {3.5, 6}}, {{3.5, 6}, {3.5, 1}, {6.5, 6}}, 5 * 3},
  };
  for (const Pair& p : pairs) {
    Bitmap sq(8, 8);
    fill_triangle(sq, p.t1[0], p.t1[1], p.t1[2], 0xFFFFFF, 0.5);
    fill_triangle(sq, p.t2[0], p.t2[1], p.t2[2], 0xFFFFFF, 0.5);
    int painted = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const std::uint32_t a = sq.at(x, y) >> 24;
        EXPECT_TRUE(a == 0 || a == 128) << x << "," << y << " alpha " << a;
        painted += a != 0;
      }
    EXPECT_EQ(painted, p.pixels);
  }
}

TEST(Shapes, PointsLandOnTheirPixelAndClip) {
  Bitmap b(3, 3);
  draw_point(b, 1.7, 2.2, 0x0000FF, 1);
  draw_point(b, -0.5, 0, 0x0000FF, 1);
  draw_point(b, 3, 0, 0x0000FF, 1);
  EXPECT_EQ(ink(b), (std::vector<std::string>{"...", "...", ".#."}));
  EXPECT_EQ(b.get(1, 2), (Rgba{255, 0, 0, 255}));
}

// ---- placed_box ----------------------------------------------------------------

TEST(PlacedBox, CoversThePlacedCorners) {
  struct Case {
    int w, h;
    Placement p;
    PixelBox want;
  };
  auto make = [](double x, double y, double xo, double yo, double xs, double ys, double angle) {
    Placement p;
    p.x = x, p.y = y, p.xorigin = xo, p.yorigin = yo, p.xscale = xs, p.yscale = ys, p.angle = angle;
    return p;
  };
  const Case cases[] = {
      {100, 100, make(10, 40, 0, 0, 1, 1, 0), {10, 40, 109, 139}},
      {100, 100, make(10, 40, 50, 50, 1, 1, 0), {-40, -10, 59, 89}},
      {10, 20, make(0, 0, 0, 0, 2, 0.5, 0), {0, 0, 19, 9}},
      {100, 100, make(10, 40, 0, 0, -1, 1, 0), {-90, 40, 9, 139}},
      {100, 50, make(0, 0, 0, 0, 1, 1, 90), {0, -100, 49, -1}},
      {10, 10, make(10.5, 0.25, 0, 0, 1, 1, 0), {10, 0, 20, 10}},
      {10, 10, make(0, 0, 0, 0, 1, 1, 45), {0, -8, 14, 7}},
  };
  for (const Case& c : cases) {
    const PixelBox b = placed_box(c.w, c.h, c.p);
    EXPECT_EQ(b.left, c.want.left);
    EXPECT_EQ(b.top, c.want.top);
    EXPECT_EQ(b.right, c.want.right);
    EXPECT_EQ(b.bottom, c.want.bottom);
  }
}

TEST(Shapes, ThickLinesHaveSquareEndsAndTheSamePixelsEitherWay) {
  struct Case {
    double x1, y1, x2, y2, width;
    std::vector<std::string> want;
  };
  // clang-format off
  const Case cases[] = {
      // Lying and standing: width rows (columns), and width / 2 beyond each end pixel.
      {2,     3,     6,     3,     3,    {".........", ".........", ".#######.", ".#######.", ".#######.", ".........", "........."}},
      {2,     3,     6,     3,     2,    {".........", ".........", ".........", ".######..", ".######..", ".........", "........."}},
      {3,     1,     3,     5,     2,    {"..##.....", "..##.....", "..##.....", "..##.....", "..##.....", "..##.....", "........."}},
      // One point: a square of the width.
      {4,     3,     4,     3,     3,    {".........", ".........", "...###...", "...###...", "...###...", ".........", "........."}},
      {4,     3,     4,     3,     1,    {".........", ".........", ".........", "....#....", ".........", ".........", "........."}},
      // A 3-4-5 slope, whose edges pass exactly through pixel centres: decided the same everywhere.
      {1,     1,     4,     5,     1,    {".........", ".#.......", "..#......", "..##.....", "...#.....", "....#....", "........."}},
      {1,     1,     4,     5,     3,    {"###......", "###......", "####.....", ".####....", "..####...", "...###...", "...###..."}},
      // Fractions name the pixel they lie in; widths are whole, and at least one.
      {2.9,   3.2,   6.7,   3.99,  2.6,  {".........", ".........", ".#######.", ".#######.", ".#######.", ".........", "........."}},
      {2,     3,     6,     3,     0,    {".........", ".........", ".........", "..#####..", ".........", ".........", "........."}},
      // Ends far beyond the picture (within and beyond the whole-number reach).
      {-1e6,  3,     1e6,   3,     3,    {".........", ".........", "#########", "#########", "#########", ".........", "........."}},
      {-1e12, 3,     1e12,  3,     1,    {".........", ".........", ".........", "#########", ".........", ".........", "........."}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " w " + std::to_string(c.width));
    Bitmap there(9, 7), back(9, 7);
    draw_thick_line(there, c.x1, c.y1, c.x2, c.y2, c.width, 0x00FF00, 1);
    draw_thick_line(back, c.x2, c.y2, c.x1, c.y1, c.width, 0x00FF00, 1);
    EXPECT_EQ(ink(there), c.want);
    EXPECT_EQ(ink(back), c.want);
  }
}

TEST(Shapes, ThickLineIsExactlyItsWidthAcrossWhateverTheSlope) {
  // A 45 degree line w pixels wide: every pixel of a row across its middle
  // lies within w/2 of the centre line, so each row holds about w * sqrt 2.
  for (int w : {1, 2, 5, 8}) {
    Bitmap b(40, 40);
    draw_thick_line(b, 5, 5, 34, 34, w, 0xFFFFFF, 1);
    for (int y = 12; y < 28; ++y) {
      int count = 0;
      for (int x = 0; x < 40; ++x) count += b.at(x, y) != 0;
      EXPECT_NEAR(count, w * std::sqrt(2.0), 1.0) << "w " << w << " row " << y;
    }
  }
  // Half opacity blends once per pixel: no pixel of a line is painted twice.
  Bitmap b(20, 20);
  draw_thick_line(b, 2, 3, 17, 12, 4, 0xFFFFFF, 0.5);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (b.at(x, y)) {
        EXPECT_EQ(b.get(x, y).a, 128) << x << "," << y;
      }
}

// ---- Anchored draws --------------------------------------------------------------

namespace {

// A picture whose every pixel differs, with a transparent corner, so any shift shows.
Bitmap gradient(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.set(x, y,
            {static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 255 / h),
             static_cast<std::uint8_t>((x * 7 + y * 13) & 255),
             static_cast<std::uint8_t>(x + y < 4 ? 0 : 255)});
  return b;
}

}  // namespace

// A turned or scaled draw moved by whole pixels holds the same pixels moved,
// also where the target's edge cuts it, and drawn in parts the same as whole.
TEST(DrawImage, AMoveByWholePixelsMovesThePixelsExactly) {
  const Bitmap src = gradient(37, 23);
  struct Case {
    double x, y, scale, angle;
  };
  // clang-format off
  const Case cases[] = {{20.25, 15.5, 1, 30}, {3, 4, 0.9, 30}, {-5.5, 8, 1.7, -12},
                        {30, 2.75, 0.45, 200}, {10, 10, 2, 0}};
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.scale) + " " + std::to_string(c.angle));
    Placement p = at(c.x, c.y);
    p.xorigin = 18.5, p.yorigin = 11;
    p.xscale = p.yscale = c.scale, p.angle = c.angle;
    // Reference: on a target big enough that nothing is cut.
    const int ox = 60, oy = 50;
    Bitmap whole(160, 140);
    Placement pw = p;
    pw.x += ox, pw.y += oy;
    draw_image(whole, src, src.rect(), pw);
    for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {-7, 3}, {13, -11}, {-40, -30}}) {
      Placement q = p;
      q.x += dx, q.y += dy;
      Bitmap cut(31, 19);
      draw_image(cut, src, src.rect(), q);
      for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x)
          ASSERT_EQ(cut.at(x, y), whole.at(x - dx + ox, y - dy + oy))
              << "moved " << dx << ", " << dy << " at (" << x << ", " << y << ")";
    }
    // The same draw in four bands and a column, anchored: the pieces add up to the whole.
    const auto m = anchor_placement(pw, 1, 1);
    ASSERT_TRUE(m.has_value());
    Bitmap parts(160, 140);
    for (const IntRect r :
         {IntRect{0, 0, 160, 37}, IntRect{0, 37, 71, 60}, IntRect{71, 37, 89, 60}, IntRect{0, 97, 160, 43}})
      draw_anchored(parts, src, src.rect(), *m, 1, r);
    expect_same(parts, whole);
  }
}

// On a target scaled by a whole factor the same holds for moves of whole units.
TEST(DrawImage, AnchoredPlacementsOnAScaledTargetAgreeForWholeMoves) {
  const Bitmap src = gradient(20, 14);
  Placement p = at(7.5, 6);
  p.xorigin = 10, p.yorigin = 7, p.angle = 30;
  const auto a = anchor_placement(p, 1.5, 1.5);
  p.x += 2, p.y -= 4;  // 3 and -6 target pixels
  const auto b = anchor_placement(p, 1.5, 1.5);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(b->ox - a->ox, 3);
  EXPECT_EQ(b->oy - a->oy, -6);
  EXPECT_EQ(std::memcmp(&a->local, &b->local, sizeof(Affine)), 0);
  // Nothing to draw: no local map.
  Placement flat = p;
  flat.xscale = 0;
  EXPECT_FALSE(anchor_placement(flat, 1, 1).has_value());
  p.x = std::nan("");
  EXPECT_FALSE(anchor_placement(p, 1, 1).has_value());
}

// blend_at with a clear colour is the clear followed by the blend, for opaque,
// translucent and transparent pixels and at every opacity.
TEST(BlendAt, WithTheClearItEqualsClearingFirst) {
  const Bitmap src = gradient(300, 9);
  for (double alpha : {1.0, 0.5, 0.0}) {
    for (const auto& [x, y] : {std::pair{-5, 2}, {0, 0}, {-290, -3}, {40, 20}}) {
      SCOPED_TRACE(std::to_string(alpha) + " at " + std::to_string(x) + ", " + std::to_string(y));
      Bitmap fused(280, 12), plain(280, 12);
      fused.fill(kRed);  // what the last frame left
      blend_at(fused, src, x, y, alpha, 0x336699);
      plain.fill(0x336699);
      Placement p = at(x, y);
      p.alpha = alpha;
      draw_image(plain, src, src.rect(), p);
      expect_same(fused, plain);
    }
  }
}
