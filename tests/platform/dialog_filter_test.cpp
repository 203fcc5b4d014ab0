/*
 * Checks the two helpers that read "name|patterns" filter strings: one splits them into pairs, the
 * other uses the first pattern to complete a typed file name. Both are plain string functions, so
 * the paths in the table need not exist.
 */
#include "platform/dialog_filter.h"

#include <gtest/gtest.h>

using platform::split_filter;
using platform::with_default_ending;

TEST(DialogFilter, SplitsIntoNamesAndPatterns) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(split_filter("Image file|*.png;*.PNG;*.bmp"), (Pairs{{"Image file", "*.png;*.PNG;*.bmp"}}));
  EXPECT_EQ(split_filter("PNG|*.png|All|*"), (Pairs{{"PNG", "*.png"}, {"All", "*"}}));
  // "Empty" is dropped because its patterns hold only a separator and a blank, and "dangling"
  // because no patterns follow it.
  EXPECT_EQ(split_filter("Empty|; |PNG|*.png|dangling"), (Pairs{{"PNG", "*.png"}}));
  EXPECT_TRUE(split_filter("").empty());
}

// Only the last path component decides whether an ending is there. With "*.jpg;*.png" the first
// pattern wins, so work becomes work.jpg; "*" offers no ending, so the name stays as typed.
TEST(DialogFilter, SaveNameWithoutAnEndingGetsTheFiltersFirst) {
  struct Case {
    const char* answer;
    const char* filter;
    const char* saved;
  } cases[] = {
      {"/home/u/work", "PNG file|*.png", "/home/u/work.png"},
      {"/home/u/my work", "PNG file|*.png", "/home/u/my work.png"},
      {"C:\\Users\\u\\work", "PNG file|*.png", "C:\\Users\\u\\work.png"},
      {"/home/u/work.png", "PNG file|*.png", "/home/u/work.png"},
      {"/home/u/work.PNG", "PNG file|*.png", "/home/u/work.PNG"},
      {"/home/u/photo.jpg", "PNG file|*.png", "/home/u/photo.jpg"},  // an ending of the user's own
      {"/home/u.d/work", "PNG file|*.png", "/home/u.d/work.png"},    // a dot in a folder is no ending
      {"/home/u/.work", "PNG file|*.png", "/home/u/.work.png"},      // nor a leading dot
      {"/home/u/work", "Pictures|*.jpg;*.png", "/home/u/work.jpg"},
      {"/home/u/work", "All|*", "/home/u/work"},  // nothing to add
      {"/home/u/work", "", "/home/u/work"},
      {"", "PNG file|*.png", ""},  // a cancel stays a cancel
  };
  for (const Case& c : cases) EXPECT_EQ(with_default_ending(c.answer, c.filter), c.saved) << c.answer;
}
