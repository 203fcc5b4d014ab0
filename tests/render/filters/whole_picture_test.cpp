#include "render/filters/whole_picture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "render/filters/simd.h"

using namespace render;

namespace {

struct RuleCase {
  const char* name;
  Rgba in;
  int palette, level;
  Rgba want;  // straight, before the alpha is applied
};

// Straight pixels as the bytes B, G, R, A, in a row.
std::vector<std::uint8_t> bgra_of(const std::vector<Rgba>& px) {
  std::vector<std::uint8_t> out;
  for (const Rgba& p : px) out.insert(out.end(), {p.b, p.g, p.r, p.a});
  return out;
}

Bitmap recoloured(const std::vector<Rgba>& px, int palette, int level) {
  const std::vector<std::uint8_t> bytes = bgra_of(px);
  Bitmap out;
  filters::whole_picture(out, bytes.data(), static_cast<int>(px.size()), 1, palette, level);
  return out;
}

}  // namespace

TEST(WholePicture, ClassBoundsPalettesAndAlpha) {
  const RuleCase cases[] = {
      // r + g + b of exactly 255 is dark, 510 middle, 511 bright (palette 1: red, green, blue).
      {"sum 255 is dark", {85, 85, 85, 255}, 1, 200, {200, 85, 85, 255}},
      {"sum 510 is middle", {170, 170, 170, 255}, 1, 200, {170, 200, 170, 255}},
      {"sum 511 is bright", {171, 170, 170, 255}, 1, 200, {171, 170, 200, 255}},
      {"sum 0 is dark", {0, 0, 0, 255}, 2, 9, {9, 0, 0, 255}},
      {"sum 765 is bright", {255, 255, 255, 255}, 2, 9, {255, 9, 255, 255}},
      // Palette 0 gives the picture back at any level.
      {"palette 0, level 0", {12, 200, 99, 255}, 0, 0, {12, 200, 99, 255}},
      {"palette 0, level 255", {12, 200, 99, 255}, 0, 255, {12, 200, 99, 255}},
      {"palette 0, level 135, dark", {3, 4, 5, 255}, 0, 135, {3, 4, 5, 255}},
      // Palette 3 at 255: black becomes green, white stays white.
      {"palette 3 black", {0, 0, 0, 255}, 3, 255, {0, 255, 0, 255}},
      {"palette 3 white", {255, 255, 255, 255}, 3, 255, {255, 255, 255, 255}},
      // Alpha: 0 draws nothing, 255 the colour itself, between by alpha / 255.
      {"alpha 0", {200, 100, 50, 0}, 1, 255, {0, 0, 0, 0}},
      {"alpha 255", {200, 100, 50, 255}, 1, 255, {200, 255, 50, 255}},
      {"alpha 128", {200, 100, 50, 128}, 1, 255, {200, 255, 50, 128}},
      // Numbers outside the palettes keep the colours; the level stays within a byte.
      {"palette 7", {10, 20, 30, 255}, 7, 255, {10, 20, 30, 255}},
      {"palette -1", {10, 20, 30, 255}, -1, 255, {10, 20, 30, 255}},
      {"level above 255", {10, 20, 30, 255}, 1, 300, {255, 20, 30, 255}},
      {"level below 0", {10, 20, 30, 255}, 1, -5, {0, 20, 30, 255}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap out = recoloured({c.in}, c.palette, c.level);
    ASSERT_EQ(out.width(), 1);
    EXPECT_EQ(out.at(0, 0), premultiply(c.want));
  }
}

TEST(WholePicture, EveryPaletteReplacesItsChannelPerClass) {
  // The channel each palette gives the level to in the dark, middle and bright class.
  const char* channels[filters::kPaletteCount] = {"---", "RGB", "RBG", "GRB", "GBR", "BGR", "BRG"};
  const std::vector<Rgba> classes = {{20, 40, 60, 255}, {100, 100, 100, 255}, {200, 220, 240, 255}};
  constexpr int kLevel = 7;
  for (int palette = 0; palette < filters::kPaletteCount; ++palette) {
    const Bitmap out = recoloured(classes, palette, kLevel);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("palette " + std::to_string(palette) + ", class " + std::to_string(k + 1));
      Rgba want = classes[k];
      const char ch = channels[palette][k];
      if (ch == 'R') want.r = kLevel;
      if (ch == 'G') want.g = kLevel;
      if (ch == 'B') want.b = kLevel;
      EXPECT_EQ(unpremultiply(out.at(k, 0)), want);
    }
  }
}

TEST(WholePicture, WholeRowsMatchThePixelRuleAtEveryLength) {
  // Lengths around the vector widths, so the tails of the pass are covered
  // too, at every instruction set the processor has.
  const simd::Level best = simd::best_level();
  for (int l = 0; l <= static_cast<int>(best); ++l) {
    simd::set_level_cap(static_cast<simd::Level>(l));
    SCOPED_TRACE(simd::level_name(simd::level()));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int width = 1; width <= 40; ++width) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * 3 * 4);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(rng));
      const int palette = width % filters::kPaletteCount, level = 15 * (width % 18);
      Bitmap out;
      filters::whole_picture(out, bytes.data(), width, 3, palette, level);
      ASSERT_EQ(out.width(), width);
      ASSERT_EQ(out.height(), 3);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x) {
          const std::uint8_t* b = &bytes[(static_cast<std::size_t>(y) * width + x) * 4];
          const std::uint32_t px =
              b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
          const std::uint32_t q = filters::recolour(px, palette, static_cast<std::uint8_t>(level));
          const Rgba want{static_cast<std::uint8_t>(q >> 16), static_cast<std::uint8_t>(q >> 8),
                          static_cast<std::uint8_t>(q), b[3]};
          ASSERT_EQ(out.at(x, y), premultiply(want)) << width << ": " << x << "," << y;
        }
    }
  }
  simd::set_level_cap(best);
}

TEST(WholePicture, APicturePastTheCachesSizeMatchesThePlainCopy) {
  // Over 8 MB of output, written past the caches from its first aligned pixel;
  // opaque stretches and translucent ones, so both ways through the loop run.
  constexpr int kWidth = 1447, kHeight = 1451;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = i % 4 == 3 && (i / 4) % 1000 < 600 ? 255 : static_cast<std::uint8_t>(byte(rng));
  const simd::Level best = simd::best_level();
  simd::set_level_cap(simd::Level::kBaseline);
  Bitmap plain;
  filters::whole_picture(plain, bytes.data(), kWidth, kHeight, 4, 200);
  for (int l = 1; l <= static_cast<int>(best); ++l) {
    simd::set_level_cap(static_cast<simd::Level>(l));
    SCOPED_TRACE(simd::level_name(simd::level()));
    Bitmap out;
    filters::whole_picture(out, bytes.data(), kWidth, kHeight, 4, 200);
    EXPECT_EQ(out, plain);
  }
  simd::set_level_cap(best);
}
