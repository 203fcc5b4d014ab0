// Picture files decoded once for many loads: the kept pixels are given again
// only while the file holds the bytes they came from.
#include "platform/picture_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_app.h"

namespace fs = std::filesystem;

namespace {

void write_dot(const std::string& path, int w, render::Colour c) {
  render::Bitmap b(w, 3);
  b.fill(c);
  ASSERT_TRUE(platform::write_png_file(path, b, b.rect()));
}

}  // namespace

TEST(PictureFiles, AKeptFileIsDecodedOnceWhileItsBytesStayTheSame) {
  const fs::path dir = testing_app::temp_folder("kept");
  const std::string kept = (dir / "logo.png").string(), other = (dir / "other.png").string();
  write_dot(kept, 4, render::kRed);
  write_dot(other, 4, render::kRed);
  platform::keep_decoded(kept);

  const auto first = platform::load_pixels(kept), again = platform::load_pixels(kept);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first, again) << "the kept pixels themselves, not a second decode";
  EXPECT_EQ(first->get(1, 1), (render::Rgba{255, 0, 0, 255}));
  // Another file of the same bytes is no kept file.
  const auto elsewhere = platform::load_pixels(other);
  ASSERT_TRUE(elsewhere);
  EXPECT_NE(elsewhere, first);
  EXPECT_EQ(*elsewhere, *first);

  // The file changed: its new pixels, kept from then on.
  write_dot(kept, 5, render::kBlue);
  const auto changed = platform::load_pixels(kept);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->width(), 5);
  EXPECT_EQ(changed->get(1, 1), (render::Rgba{0, 0, 255, 255}));
  EXPECT_EQ(platform::load_pixels(kept), changed);
  // Gone: refused with why, as any load is.
  fs::remove(kept);
  std::string why;
  EXPECT_FALSE(platform::load_pixels(kept, &why));
  EXPECT_NE(why.find("logo.png"), std::string::npos) << why;
  fs::remove_all(dir);
}
