/*
 * Checks the grey filter against luma worked out here in floating point, first on chosen colours
 * with a known tolerance, then on a random picture. The second test also runs the filter with one
 * bitmap as both input and output, and looks at the stored premultiplied pixels directly.
 */
#include "render/filters/greyscale.h"

#include <gtest/gtest.h>

#include <cmath>

#include "random_picture.h"

using namespace render;

namespace {

double luma601(Rgba c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

struct GreyCase {
  const char* name;
  Rgba in;
  int tolerance;  // levels, against the rounded luma of the straight colour
};

}  // namespace

TEST(Greyscale, PrimariesWhiteGreyAndTranslucent) {
  const GreyCase cases[] = {
      {"red", {255, 0, 0, 255}, 0},
      {"green", {0, 255, 0, 255}, 0},
      {"blue", {0, 0, 255, 255}, 0},
      {"white", {255, 255, 255, 255}, 0},
      {"grey", {128, 128, 128, 255}, 0},
      {"black", {0, 0, 0, 255}, 0},
      // Premultiplied and back costs up to about a level each way at alpha 128.
      {"half-transparent orange", {240, 140, 20, 128}, 2},
  };
  for (const GreyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap in(2, 1), out;
    in.set(0, 0, c.in);
    in.set(1, 0, c.in);
    filters::greyscale(out, in);
    ASSERT_EQ(out.width(), 2);
    const Rgba g = out.get(0, 0);
    EXPECT_EQ(g.a, c.in.a);
    EXPECT_EQ(g.r, g.g);
    EXPECT_EQ(g.g, g.b);
    // Red gives 0.299 * 255 = 76.245, so exactly 76. The orange gives 156.22, rounded to 156, and
    // its tolerance admits 154 to 158.
    EXPECT_NEAR(g.r, std::lround(luma601(c.in)), c.tolerance);
  }
}

TEST(Greyscale, RandomPictureStaysValidAndGreyInPlace) {
  const Bitmap in = test::random_picture(37, 23, test::Alpha::Random);
  Bitmap out;
  filters::greyscale(out, in);
  Bitmap same = in;
  filters::greyscale(same, same);
  EXPECT_EQ(same, out);
  for (int y = 0; y < in.height(); ++y)
    for (int x = 0; x < in.width(); ++x) {
      // Alpha is the top byte. Grey stays grey when premultiplied, so the three lower bytes must
      // be equal without converting back.
      const std::uint32_t p = out.at(x, y);
      ASSERT_TRUE(test::premultiplied_valid(p));
      EXPECT_EQ(p >> 24, in.at(x, y) >> 24);
      EXPECT_EQ(p & 0xff, (p >> 8) & 0xff);
      EXPECT_EQ(p & 0xff, (p >> 16) & 0xff);
    }
}
