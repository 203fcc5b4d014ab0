/*
 * Checks text_color against a table of background colours and the text colour expected for each.
 */
#include "tools/text_color.h"

#include <gtest/gtest.h>

TEST(TextColor, ComplementWithRedAndBlueExchanged) {
  struct Case {
    const char* name;
    render::Colour background, text;
  };
  // Colours are 0xBBGGRR: pure red 0x0000FF complements to 0xFFFF00, and swapping the outer bytes
  // gives 0x00FFFF.
  const Case cases[] = {
      {"white gives black", 0xFFFFFF, 0},
      {"black gives white", 0, 16777215},
      {"pure red gives yellow", 0x0000FF, 0x00FFFF},
      {"pure blue gives cyan", 0xFF0000, 0xFFFF00},
      {"pure green gives magenta", 0x00FF00, 0xFF00FF},
      // Unequal bytes show the exchange: a plain complement would give 0xEDCBA9.
      {"red 0x56, green 0x34, blue 0x12", 0x123456, 0xA9CBED},
  };
  for (const Case& c : cases) EXPECT_EQ(tools::text_color(c.background), c.text) << c.name;
}
