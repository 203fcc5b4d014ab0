#include "render/filters/blur.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "random_picture.h"
#include "render/filters/simd.h"

using namespace render;

namespace {

Bitmap blurred(const Bitmap& in, double value, int threads = 1) {
  Bitmap out;
  filters::blur(out, in, value, threads);
  return out;
}

// Sums of the premultiplied B, G, R, A channels.
std::array<double, 4> mass(const Bitmap& b) {
  std::array<double, 4> m{};
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      for (int c = 0; c < 4; ++c) m[c] += (b.at(x, y) >> (8 * c)) & 0xff;
  return m;
}

// Alpha-weighted variance of the column position: how far the picture spreads.
double spread_x(const Bitmap& b) {
  double sum = 0, sx = 0, sxx = 0;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const double a = b.at(x, y) >> 24;
      sum += a, sx += a * x, sxx += a * x * x;
    }
  const double mean = sx / sum;
  return sxx / sum - mean * mean;
}

}  // namespace

TEST(Blur, SigmaFollowsPictureSizeAndClampedSetting) {
  EXPECT_DOUBLE_EQ(filters::blur_sigma(4000, 3000, 1000), 4.0);
  EXPECT_DOUBLE_EQ(filters::blur_sigma(3000, 4000, 100), 40.0);
  EXPECT_DOUBLE_EQ(filters::blur_sigma(4000, 3000, 5000), filters::blur_sigma(4000, 3000, 1000));
  EXPECT_DOUBLE_EQ(filters::blur_sigma(4000, 3000, 1), filters::blur_sigma(4000, 3000, 100));
  double previous = 0;
  for (double value = 1000; value >= 100; value -= 50) {
    const double s = filters::blur_sigma(800, 600, value);
    EXPECT_GT(s, previous);
    previous = s;
  }
}

// Also the size table for tiny and one-pixel-thin pictures, edges included.
TEST(Blur, UniformPictureStaysUniform) {
  const std::array<int, 2> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {5, 3}, {64, 48}, {300, 7}};
  const Rgba colours[] = {{200, 100, 50, 255}, {30, 60, 90, 128}, {255, 255, 255, 255}};
  for (auto [w, h] : sizes)
    for (const Rgba& c : colours)
      for (double value : {100.0, 400.0, 1000.0}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " value " << value << " alpha " << int(c.a));
        Bitmap in(w, h);
        in.fill(colour_from_rgba(c), c.a);
        EXPECT_EQ(blurred(in, value), in);
      }
}

TEST(Blur, EmptyAndThinPicturesStayValid) {
  EXPECT_TRUE(blurred(Bitmap(), 100).empty());
  const std::array<int, 2> sizes[] = {{1, 1}, {1, 300}, {300, 1}, {2, 3}};
  for (auto [w, h] : sizes) {
    const Bitmap in = test::random_picture(w, h, test::Alpha::Random);
    const Bitmap out = blurred(in, 100);
    ASSERT_EQ(out.width(), w);
    ASSERT_EQ(out.height(), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_TRUE(test::premultiplied_valid(out.at(x, y)));
  }
}

TEST(Blur, OpaquePictureStaysOpaqueToItsBorder) {
  const Bitmap out = blurred(test::random_picture(120, 80, test::Alpha::Opaque), 100);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) ASSERT_EQ(out.at(x, y) >> 24, 255u);
}

// An opaque colour next to transparency fades out but never darkens: every
// premultiplied channel stays the colour times the pixel's alpha, to a level.
TEST(Blur, NoDarkHaloAtTransparentEdge) {
  const Rgba colour{200, 150, 100, 255};
  Bitmap in(200, 60);
  for (int y = 0; y < in.height(); ++y)
    for (int x = 0; x < 100; ++x) in.set(x, y, colour);
  const Bitmap out = blurred(in, 50);  // clamped to 100: sigma 2
  int faded = 0;
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const std::uint32_t p = out.at(x, y);
      const double a = p >> 24;
      if (a > 0 && a < 255) ++faded;
      ASSERT_NEAR((p >> 16) & 0xff, colour.r * a / 255, 1.0) << x << "," << y;
      ASSERT_NEAR((p >> 8) & 0xff, colour.g * a / 255, 1.0) << x << "," << y;
      ASSERT_NEAR(p & 0xff, colour.b * a / 255, 1.0) << x << "," << y;
    }
  EXPECT_GT(faded, 0);
}

TEST(Blur, ConservesMassAwayFromBorders) {
  Bitmap in(256, 256);
  const Bitmap blob = test::random_picture(96, 96, test::Alpha::Random, 7);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) in.at(80 + x, 80 + y) = blob.at(x, y);
  const auto before = mass(in), after = mass(blurred(in, 100));
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(after[c] / before[c], 1.0, 0.002) << "channel " << c;
}

// Lower settings spread wider, and by the Gaussian's own variance.
TEST(Blur, LowerSettingSpreadsWiderBySigmaSquared) {
  Bitmap in(1000, 40);
  for (int y = 0; y < in.height(); ++y)
    for (int x = 498; x < 502; ++x) in.set(x, y, {255, 255, 255, 255});
  const double base = spread_x(in);
  double previous = base;
  for (double value : {1000.0, 700.0, 400.0, 250.0, 100.0}) {
    SCOPED_TRACE(value);
    const double spread = spread_x(blurred(in, value));
    EXPECT_GT(spread, previous);
    previous = spread;
    const double sigma = filters::blur_sigma(in.width(), in.height(), value);
    if (sigma >= 2) {
      EXPECT_NEAR((spread - base) / (sigma * sigma), 1.0, 0.1);
    }
  }
}

TEST(Blur, DeterministicForAnyThreadCountAndInPlace) {
  const Bitmap in = test::random_picture(300, 517, test::Alpha::Random, 3);
  for (double value : {100.0, 333.0, 700.0}) {
    SCOPED_TRACE(value);
    const Bitmap one = blurred(in, value, 1);
    EXPECT_NE(one, in);
    EXPECT_EQ(blurred(in, value, 1), one);
    for (int threads : {2, 3, 4, 8}) EXPECT_EQ(blurred(in, value, threads), one) << threads << " threads";
    Bitmap same = in;
    filters::blur(same, same, value, 2);
    EXPECT_EQ(same, one);
  }
}

// A part blurred alone holds exactly the whole blur's pixels and leaves the
// rest of the output alone; parts touch each border and corner, cross the
// strips a wide picture is cut into, and are one pixel or the whole picture.
TEST(Blur, PartEqualsTheWholeBlurThere) {
  const Bitmap wide = test::random_picture(2100, 60, test::Alpha::Random, 5);
  const Bitmap tall = test::random_picture(90, 400, test::Alpha::Opaque, 6);
  struct Case {
    const Bitmap* in;
    IntRect part;
  };
  const Case cases[] = {
      {&wide, {0, 0, 2100, 60}},   {&wide, {0, 0, 1, 1}},        {&wide, {2099, 59, 1, 1}},
      {&wide, {300, 10, 1900, 7}}, {&wide, {2000, 20, 100, 40}}, {&wide, {-50, -9, 80, 20}},
      {&tall, {30, 150, 20, 30}},  {&tall, {0, 390, 90, 10}},    {&tall, {89, 0, 1, 400}},
  };
  for (double value : {100.0, 333.0, 1000.0}) {
    std::vector<Bitmap> whole;
    for (const Bitmap* in : {&wide, &tall}) whole.push_back(blurred(*in, value));
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "value " << value << ", part " << c.part.x << "," << c.part.y << " "
                                      << c.part.w << "x" << c.part.h);
      const Bitmap& full = whole[c.in == &wide ? 0 : 1];
      for (int threads : {1, 3}) {
        Bitmap out(c.in->width(), c.in->height());
        out.fill(0x123456, 77);
        const std::uint32_t untouched = out.at(0, 0);
        filters::blur_rect(out, *c.in, c.part, value, threads);
        for (int y = 0; y < out.height(); ++y)
          for (int x = 0; x < out.width(); ++x) {
            const bool inside =
                x >= c.part.x && x < c.part.x + c.part.w && y >= c.part.y && y < c.part.y + c.part.h;
            ASSERT_EQ(out.at(x, y), inside ? full.at(x, y) : untouched) << "at (" << x << ", " << y << ")";
          }
      }
    }
  }
}

// Every instruction set's copy gives the plain copy's pixels: widths around
// the 16 and 32 samples a vector pair holds (the tails of every pass), a
// picture cut into strips, one so long that its boxes are over 200 pixels
// wide, and strengths from the lightest to the strongest.
TEST(Blur, EveryInstructionSetGivesThePlainPixels) {
  std::vector<Bitmap> pictures;
  for (int width : {1, 3, 4, 5, 15, 16, 17, 33})
    pictures.push_back(test::random_picture(width, 23, test::Alpha::Random, width));
  pictures.push_back(test::random_picture(2100, 40, test::Alpha::Opaque, 9));
  pictures.push_back(test::random_picture(12000, 5, test::Alpha::Random, 12));
  const simd::Level best = simd::best_level();
  for (double value : {100.0, 333.0, 1000.0}) {
    simd::set_level_cap(simd::Level::kBaseline);
    std::vector<Bitmap> plain;
    for (const Bitmap& in : pictures) plain.push_back(blurred(in, value, 2));
    for (int l = 1; l <= static_cast<int>(best); ++l) {
      simd::set_level_cap(static_cast<simd::Level>(l));
      SCOPED_TRACE(testing::Message() << simd::level_name(simd::level()) << ", value " << value);
      for (std::size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(blurred(pictures[i], value, 2), plain[i]) << pictures[i].width() << " wide";
    }
  }
  simd::set_level_cap(best);
}
