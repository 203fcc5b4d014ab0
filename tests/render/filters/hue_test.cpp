#include "render/filters/hue.h"

#include <gtest/gtest.h>

#include <vector>

#include "random_picture.h"
#include "render/filters/simd.h"

using namespace render;

namespace {

double luma601(Rgba c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

Rgba shifted(Rgba c, double position) {
  Bitmap in(1, 1), out;
  in.set(0, 0, c);
  filters::hue_shift(out, in, position);
  return out.get(0, 0);
}

}  // namespace

TEST(HueShift, WholeTurnsAreBitIdentical) {
  const Bitmap in = test::random_picture(61, 17, test::Alpha::Random);
  for (double position : {0.0, 1.0, 2.0, -1.0}) {
    SCOPED_TRACE(position);
    Bitmap out;
    filters::hue_shift(out, in, position);
    EXPECT_EQ(out, in);
  }
}

TEST(HueShift, ThirdTurnTakesRedTowardsGreen) {
  const Rgba red = shifted({255, 0, 0, 255}, 1.0 / 3);
  EXPECT_GT(red.g, red.r);
  EXPECT_GT(red.g, red.b);
  const Rgba green = shifted({0, 255, 0, 255}, 1.0 / 3);
  EXPECT_GT(green.b, green.r);
  EXPECT_GT(green.b, green.g);
}

// Colours near mid grey stay inside the gamut when turned, so nothing is
// clamped and the luma must come through (up to rounding).
TEST(HueShift, KeepsLumaAndGreys) {
  const Rgba colours[] = {{150, 110, 100, 255}, {100, 140, 120, 255}, {120, 120, 160, 255},
                          {140, 140, 100, 255}, {128, 128, 128, 255}, {40, 40, 40, 255}};
  for (double position : {0.1, 0.25, 1.0 / 3, 0.5, 0.8}) {
    for (const Rgba& c : colours) {
      SCOPED_TRACE(testing::Message()
                   << position << " on " << int(c.r) << "," << int(c.g) << "," << int(c.b));
      const Rgba s = shifted(c, position);
      EXPECT_NEAR(luma601(s), luma601(c), 1.0);
      EXPECT_EQ(s.a, c.a);
      if (c.r == c.g && c.g == c.b) {
        EXPECT_EQ(s, c);
      }
    }
  }
}

TEST(HueShift, StaysPremultipliedAndKeepsAlpha) {
  const Bitmap in = test::random_picture(40, 30, test::Alpha::Random);
  for (double position : {0.2, 0.5, 0.9}) {
    Bitmap out;
    filters::hue_shift(out, in, position);
    for (int y = 0; y < in.height(); ++y)
      for (int x = 0; x < in.width(); ++x) {
        ASSERT_TRUE(test::premultiplied_valid(out.at(x, y)));
        ASSERT_EQ(out.at(x, y) >> 24, in.at(x, y) >> 24);
      }
  }
}

// A part turned on its own holds what turning the whole picture puts there,
// and the pixels around it stay as they were.
TEST(HueShift, APartIsTheWholesPixels) {
  const Bitmap in = test::random_picture(70, 40, test::Alpha::Random, 7);
  for (double position : {1.0 / 3, 0.71, 2.0}) {
    SCOPED_TRACE(position);
    Bitmap whole;
    filters::hue_shift(whole, in, position);
    Bitmap part(70, 40);
    part.fill(kRed);
    const IntRect rect{9, 5, 33, 21};
    filters::hue_shift_rect(part, in, rect, position);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 70; ++x) {
        const bool inside = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
        ASSERT_EQ(part.at(x, y), inside ? whole.at(x, y) : premultiply(rgba_from_colour(kRed, 255)))
            << "at (" << x << ", " << y << ")";
      }
  }
}

// Every instruction set's copy gives the plain copy's pixels: widths around
// the eight pixels a vector holds, translucent and opaque pixels, turns that
// push channels past 0 and past the alpha (the clamps).
TEST(HueShift, EveryInstructionSetGivesThePlainPixels) {
  std::vector<Bitmap> pictures;
  for (int width : {1, 7, 8, 9, 31, 300})
    pictures.push_back(
        test::random_picture(width, 5, width % 2 ? test::Alpha::Random : test::Alpha::Opaque, width));
  // Over 8 MB: the whole picture is written past the caches, from the first aligned pixel.
  pictures.push_back(test::random_picture(1447, 1451, test::Alpha::Random, 1447));
  const simd::Level best = simd::best_level();
  for (double position : {0.05, 1.0 / 3, 0.5, 0.9}) {
    simd::set_level_cap(simd::Level::kBaseline);
    std::vector<Bitmap> plain(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) filters::hue_shift(plain[i], pictures[i], position);
    for (int l = 1; l <= static_cast<int>(best); ++l) {
      simd::set_level_cap(static_cast<simd::Level>(l));
      SCOPED_TRACE(testing::Message() << simd::level_name(simd::level()) << ", position " << position);
      for (std::size_t i = 0; i < pictures.size(); ++i) {
        Bitmap out;
        filters::hue_shift(out, pictures[i], position);
        EXPECT_EQ(out, plain[i]) << pictures[i].width() << " wide";
        Bitmap part(pictures[i].width(), pictures[i].height());
        filters::hue_shift_rect(part, pictures[i], pictures[i].rect(), position);
        EXPECT_EQ(part, plain[i]) << pictures[i].width() << " wide, as a part";
      }
    }
  }
  simd::set_level_cap(best);
}
