#include "render/bitmap.h"

#include <gtest/gtest.h>

using namespace render;

// Red on blue, asymmetric: a swapped channel or a flipped row fails loudly.
TEST(Bitmap, ColourConversionAndReadBackOrder) {
  Bitmap b(3, 2);
  b.fill(0xFF0000);                         // blue in 0xBBGGRR
  b.set(0, 0, rgba_from_colour(0x0000FF));  // red top-left
  EXPECT_EQ(colour_from_rgba(b.get(0, 0)), 0x0000FFu);
  EXPECT_EQ(colour_from_rgba(b.get(2, 1)), 0xFF0000u);
  auto bytes = b.read_bgra({0, 0, 3, 2});
  ASSERT_EQ(bytes.size(), 24u);
  // Red pixel: B=0 G=0 R=255 A=255.
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes[3], 255);
  // Blue pixel next to it: B=255.
  EXPECT_EQ(bytes[4], 255);
  EXPECT_EQ(bytes[6], 0);
  auto back = Bitmap::from_bgra(bytes.data(), 3, 2);
  EXPECT_EQ(back, b);
}

TEST(Bitmap, PremultiplyRoundTripsEveryOpaqueAndHalfAlpha) {
  for (int a : {0, 1, 128, 254, 255})
    for (int c = 0; c < 256; c += 17) {
      Rgba p{static_cast<uint8_t>(c), static_cast<uint8_t>(255 - c), 7, static_cast<uint8_t>(a)};
      Rgba q = unpremultiply(premultiply(p));
      EXPECT_EQ(q.a, a);
      if (a == 255) {
        EXPECT_EQ(q, p);
      }
      if (a >= 128) {
        EXPECT_NEAR(q.r, p.r, 1);
        EXPECT_NEAR(q.g, p.g, 1);
      }
    }
}

TEST(Bitmap, CopyRectOutsideIsTransparent) {
  Bitmap b(2, 2);
  b.fill(0x00FF00);
  Bitmap c = b.copy_rect({-1, 0, 3, 2});
  EXPECT_EQ(c.get(0, 0).a, 0);
  EXPECT_EQ(colour_from_rgba(c.get(1, 0)), 0x00FF00u);
  EXPECT_EQ(c.get(1, 0).a, 255);
}
