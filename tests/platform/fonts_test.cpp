/*
 * Checks that fonts load only from readable font data at a positive size, and that a larger size
 * gives taller lines.
 */
#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace platform;

TEST(Fonts, LoadOnlyReadableFontsAtPositiveSizes) {
  EXPECT_EQ(load_font("/nonexistent/font.ttf", 12), nullptr);
  const std::string path = default_font_path();
  // Only the missing-file check above runs on machines without the font.
  if (path.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  EXPECT_EQ(load_font(path, 0), nullptr);
  EXPECT_NE(load_font(path, 30), nullptr);
  ASSERT_NE(default_font(), nullptr);
  EXPECT_GT(load_font(path, 30)->line_height(), default_font()->line_height());
  // Bytes that are no font make none.
  EXPECT_EQ(render::Font::from_bytes(std::vector<std::uint8_t>(64, 7), 12), nullptr);
  EXPECT_EQ(render::Font::from_bytes({}, 12), nullptr);
}
