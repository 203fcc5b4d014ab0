#include "render/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/fonts.h"

using namespace render;

namespace {

struct Ink {
  int left = -1, top = -1, right = -1, bottom = -1;  // inclusive; -1 when blank
  bool blank() const { return left < 0; }
  int height() const { return blank() ? 0 : bottom - top + 1; }
};

Ink ink_box(const Bitmap& b) {
  Ink k;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.at(x, y) >> 24) {
        if (k.blank()) k = {x, y, x, y};
        k.left = std::min(k.left, x), k.right = std::max(k.right, x);
        k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
      }
  return k;
}

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    font = platform::default_font();
    if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
  }

  Bitmap drawn(std::string_view text, double yscale = 1, int w = 120, int h = 120) const {
    Bitmap b(w, h);
    font->draw(b, 4, 3, text, 0x0000FF, 1, 1, yscale);
    return b;
  }

  std::shared_ptr<const Font> font;
};

}  // namespace

TEST_F(Text, WidthGrowsWithTextAndTakesTheWidestLine) {
  EXPECT_EQ(font->text_width(""), 0);
  const double a = font->text_width("H"), ab = font->text_width("HH"), abc = font->text_width("HHH");
  EXPECT_GT(a, 3);
  EXPECT_LT(a, 12);
  EXPECT_DOUBLE_EQ(ab, 2 * a);
  EXPECT_DOUBLE_EQ(abc, 3 * a);
  EXPECT_DOUBLE_EQ(font->text_width("HH#HHH#H"), abc);
  EXPECT_DOUBLE_EQ(font->text_width("HHH\r\nH"), abc);
  // A bare "#" is a break with no width; an escaped one is a visible glyph.
  EXPECT_EQ(font->text_width("#"), 0);
  EXPECT_GT(font->text_width("\\#"), 0);
}

TEST_F(Text, LineBreaksCountLines) {
  const int lh = font->line_height();
  EXPECT_GE(lh, 12);
  EXPECT_LE(lh, 16);
  struct Case {
    const char* text;
    int lines;
  };
  for (const Case& c : {Case{"Ab", 1}, Case{"A#b", 2}, Case{"A\\#b", 1}, Case{"A\nb", 2}, Case{"A\r\nb", 2},
                        Case{"A##b", 3}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(font->text_height(c.text), c.lines * lh);
  }
}

TEST_F(Text, GlyphsSitOnTheBaselineInTheColour) {
  // A capital H stands on the baseline, ascender pixels below the top.
  const Bitmap b = drawn("H");
  const Ink k = ink_box(b);
  ASSERT_FALSE(k.blank());
  EXPECT_EQ(k.bottom, 3 + font->ascender() - 1);
  EXPECT_GE(k.top, 3);
  EXPECT_GE(k.left, 4);
  EXPECT_LE(k.right, 4 + static_cast<int>(font->text_width("H")));
  // The most covered pixel is the colour itself: no red/blue swap, no dark mix.
  Rgba strongest;
  for (int y = k.top; y <= k.bottom; ++y)
    for (int x = k.left; x <= k.right; ++x)
      if (b.get(x, y).a > strongest.a) strongest = b.get(x, y);
  EXPECT_GE(strongest.a, 200);
  EXPECT_EQ(strongest.r, 255);
  EXPECT_EQ(strongest.g, 0);
  EXPECT_EQ(strongest.b, 0);
}

TEST_F(Text, HashBreaksTheLineAndEscapedHashDoesNot) {
  const Ink one = ink_box(drawn("H"));
  const Ink two = ink_box(drawn("H#H"));
  EXPECT_EQ(two.top, one.top);
  EXPECT_EQ(two.bottom, one.bottom + font->line_height());
  EXPECT_EQ(two.right, one.right);  // the second H starts back at the left

  const Ink escaped = ink_box(drawn("H\\#H"));
  EXPECT_LE(escaped.bottom, one.bottom + 2);  // "#" may dip a little below the baseline
  EXPECT_GT(escaped.right, one.right + 6);    // "#" and the second H follow on the same line
}

TEST_F(Text, VerticalStretchMakesTallerText) {
  const Ink plain = ink_box(drawn("H"));
  const Ink tall = ink_box(drawn("H", 8, 60, 140));
  ASSERT_FALSE(tall.blank());
  EXPECT_GE(tall.height(), 7 * plain.height());
  EXPECT_LE(tall.height(), 9 * plain.height());
  EXPECT_GE(tall.top, 3);
  EXPECT_EQ(tall.left, plain.left);
  EXPECT_EQ(tall.right, plain.right);
}

TEST_F(Text, DrawingIsDeterministicAndBlendsWithOpacity) {
  const Bitmap first = drawn("Pictavine 0.25#x\\#y", 3);
  Bitmap scratch(10, 10);
  font->draw(scratch, 0, 0, "other glyphs \xC3\x85\xC3\x89", 0, 1);  // more glyphs cached in between
  const Bitmap again = drawn("Pictavine 0.25#x\\#y", 3);
  EXPECT_EQ(first, again);

  Bitmap faint(40, 20);
  faint.fill(kWhite);
  font->draw(faint, 2, 2, "H", 0, 0.5);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) EXPECT_GE(faint.get(x, y).r, 127) << x << "," << y;  // half-black at most
  Bitmap none(40, 20);
  font->draw(none, 2, 2, "H", 0, 0);
  EXPECT_EQ(none, Bitmap(40, 20));
}

TEST_F(Text, OddInputIsHarmless) {
  const Bitmap blank(40, 20);
  Bitmap b(40, 20);
  // A character the font lacks draws nothing.
  font->draw(b, 2, 2, "\xF0\x9F\xAB\x9B", 0xFFFFFF, 1);
  EXPECT_EQ(b, blank);
  // Far outside, or squashed flat: nothing.
  font->draw(b, 1e9, -1e9, "H", 0xFFFFFF, 1, 50, 50);
  font->draw(b, 2, 2, "H", 0xFFFFFF, 1, 0, 1);
  EXPECT_EQ(b, blank);
  // Bytes that are not UTF-8 and a cut sequence still measure and draw.
  for (const char* s : {"\xFF\xFE", "A\xE2\x82", "\\", "\xC0\xAF"}) {
    font->draw(b, -5, -5, s, 0xFFFFFF, 1);
    const double w = font->text_width(s);
    EXPECT_TRUE(w >= 0 && w < 100) << w;
  }
}
