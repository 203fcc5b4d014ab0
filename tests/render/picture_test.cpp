/*
 * Checks how a strip is divided into frames and how a picture is replaced from a PNG file. The
 * first test needs only bitmap sizes in memory. The second writes its own files to a temporary
 * folder, tries the loads that must fail before the one that must succeed, and then deletes the
 * folder.
 */
#include "render/picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/picture_files.h"
#include "render/image_io.h"
#include "render/picture_io.h"
#include "test_app.h"

using namespace render;
using platform::replace_from_file;
using platform::write_png_file;

TEST(Picture, CutsIntoEqualFramesAndWraps) {
  Picture p(Bitmap(400, 100), 4);
  EXPECT_EQ(p.frame_count(), 4);
  EXPECT_EQ(p.frame_width(), 100);
  EXPECT_EQ(p.frame_rect(2), (IntRect{200, 0, 100, 100}));
  // Frame numbers wrap: 4 in a strip of four is frame 0 again.
  EXPECT_EQ(p.frame_rect(4), (IntRect{0, 0, 100, 100}));
  // Not a multiple: frames are rounded down, the right columns unused.
  Picture q(Bitmap(410, 100), 4);
  EXPECT_EQ(q.frame_width(), 102);
  // More frames than columns: one column each.
  Picture r(Bitmap(3, 5), 10);
  EXPECT_EQ(r.frame_count(), 3);
  EXPECT_EQ(r.frame_width(), 1);
  EXPECT_EQ(wrap_frame(-1, 4), 3);
  // The fraction is dropped before wrapping: 5.7 becomes 5, which wraps to 1; rounding to 6 would
  // give 2.
  EXPECT_EQ(wrap_frame(5.7, 4), 1);
}

TEST(PictureIo, ReplaceFromFileKeepsOldPictureOnFailure) {
  std::string dir = testing_app::temp_folder("pic");
  Bitmap strip(400, 100);
  strip.fill(0x00FF00);
  strip.set(0, 99, rgba_from_colour(0xFF00FF));  // bottom-left defines the background colour
  strip.set(5, 5, rgba_from_colour(0xFF00FF));
  ASSERT_TRUE(write_png_file(dir + "/strip.png", strip, strip.rect()));
  // The signature is valid, so a check of that alone would let this file through. The temporary
  // stream closes as the statement ends, before the load.
  std::ofstream(dir + "/broken.png") << "\x89PNG\r\n\x1a\n garbage";

  Picture pic(Bitmap(10, 10), 1, 5, 5);
  auto gen = pic.generation();
  EXPECT_FALSE(replace_from_file(pic, dir + "/broken.png", 1, false));
  EXPECT_FALSE(replace_from_file(pic, dir + "/missing.png", 1, false));
  EXPECT_FALSE(replace_from_file(pic, dir, 1, false));  // a folder
  EXPECT_EQ(pic.frame_width(), 10);
  EXPECT_EQ(pic.xorigin, 5);
  EXPECT_EQ(pic.generation(), gen);

  ASSERT_TRUE(replace_from_file(pic, dir + "/strip.png", 4, true));
  EXPECT_EQ(pic.frame_count(), 4);
  EXPECT_EQ(pic.frame_width(), 100);
  // A successful load also resets the origin, which was 5.
  EXPECT_EQ(pic.xorigin, 0);
  EXPECT_NE(pic.generation(), gen);
  EXPECT_EQ(pic.bitmap().get(5, 5).a, 0);    // the background colour is gone
  EXPECT_EQ(pic.bitmap().get(6, 5).a, 255);  // the rest stays
  std::filesystem::remove_all(dir);
}
