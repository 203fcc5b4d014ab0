// The largest pictures the loader admits go through the whole path: written
// as PNG, loaded back from a file, drawn scaled down into a screen-sized frame.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <random>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "platform/picture_files.h"
#include "render/image_io.h"
#include "render/painter.h"
#include "render/parallel.h"

using namespace render;
using platform::load_image_file;
using platform::write_png_file;

namespace fs = std::filesystem;

namespace {

// Each test works in a directory of its own under gtest's temp root, and the destructor removes it
// even when a failed ASSERT returns from the test early.
struct TempDir {
  fs::path path;
  TempDir() {
#ifdef _WIN32
    path = fs::path(testing::TempDir()) / ("pictavine-large-" + std::to_string(std::random_device{}()));
    fs::create_directories(path);
#else
    // mkdtemp replaces the trailing X's in place and creates the directory itself, so it needs
    // this writable copy of the template.
    std::string t = (fs::path(testing::TempDir()) / "pictavine-large-XXXXXX").string();
    path = ::mkdtemp(t.data());
#endif
  }
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace

// Quadrants of four colours (flat, so the file stays small and quick to make
// even in the sanitizer build), each telling where it came from.
TEST(LargePicture, An8192By8192PngLoadsAndDrawsScaledDown) {
  constexpr int kSide = 8192;
  set_render_threads(0);
  TempDir dir;
  const std::string path = (dir.path / "big.png").string();
  {
    // At four bytes a pixel this is 256 MiB; the inner scope releases it before the load needs as
    // much again.
    Bitmap big(kSide, kSide);
    const std::uint32_t quad[4] = {premultiply(rgba_from_colour(kRed)), premultiply(rgba_from_colour(kGreen)),
                                   premultiply(rgba_from_colour(kBlue)),
                                   premultiply(rgba_from_colour(kWhite))};
    for (int y = 0; y < kSide; ++y) {
      std::uint32_t* row = big.row(y);
      // The lower half adds 2 and the right half adds 1: x = 5000, y = 100 gives index 1, green.
      for (int x = 0; x < kSide; ++x) row[x] = quad[(y >= kSide / 2) * 2 + (x >= kSide / 2)];
    }
    std::string error;
    ASSERT_TRUE(write_png_file(path, big, big.rect(), &error)) << error;
  }
  std::string error;
  auto image = load_image_file(path, &error);
  set_render_threads(1);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->rect(), (IntRect{0, 0, kSide, kSide}));
  EXPECT_EQ(colour_from_rgba(image->get(kSide - 1, kSide - 1)), kWhite);

  Bitmap frame(1024, 720);
  frame.fill(0x000000);
  Placement p;
  // The scales differ (0.125 and about 0.088), so the square picture is squashed to fill the frame
  // exactly.
  p.xscale = 1024.0 / kSide, p.yscale = 720.0 / kSide;
  draw_image(frame, *image, image->rect(), p);
  // The colours meet at x = 512 and y = 360 in the frame; the probes keep well away, where no
  // blending between quadrants can reach.
  struct Case {
    int x, y;
    Colour want;
  } cases[] = {{0, 0, kRed},      {255, 180, kRed}, {768, 180, kGreen}, {1023, 0, kGreen},
               {256, 540, kBlue}, {0, 719, kBlue},  {768, 540, kWhite}, {1023, 719, kWhite}};
  for (const Case& c : cases) EXPECT_EQ(colour_from_rgba(frame.get(c.x, c.y)), c.want) << c.x << "," << c.y;
}

TEST(LargePicture, A16384By1StripLoads) {
  TempDir dir;
  const std::string path = (dir.path / "strip.png").string();
  Bitmap strip(16384, 1);
  // Red at every third pixel makes a shift of one or two pixels show in the comparison.
  for (int x = 0; x < strip.width(); ++x) strip.set(x, 0, rgba_from_colour(x % 3 ? kBlue : kRed));
  std::string error;
  ASSERT_TRUE(write_png_file(path, strip, strip.rect(), &error)) << error;
  auto image = load_image_file(path, &error);
  ASSERT_TRUE(image) << error;
  EXPECT_TRUE(*image == strip);
}
