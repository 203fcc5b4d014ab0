// The renderer's frames: an unchanged frame is left as it is, and whatever
// looks at the screen sees the very pixels a full redraw would give.
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <memory>

using render::Bitmap;
using render::Renderer;
using render::Rgba;

namespace {

constexpr render::Colour kRoom = 0x808080;

std::shared_ptr<render::Picture> square(Rgba c) {
  Bitmap b(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) b.set(x, y, c);
  return std::make_shared<render::Picture>(std::move(b), 1);
}

}  // namespace

TEST(RendererFrames, UnchangedFrameIsReusedAndAChangeRedraws) {
  Renderer r(16, 8);
  auto red = square({255, 0, 0, 255});
  auto frame = [&](double x, const char* text) {
    r.begin_frame(kRoom);
    r.draw_picture(*red, 0, x, 2, 1, 1, 0, 0.5);
    r.draw_text(0, 0, text, 0);
    r.end_frame();
  };
  frame(1, "a");
  const Bitmap first = r.screen();
  frame(1, "a");
  EXPECT_TRUE(r.frame_reused());
  EXPECT_TRUE(r.screen() == first);
  frame(2, "a");  // moved
  EXPECT_FALSE(r.frame_reused());
  EXPECT_EQ(r.screen().get(1, 2), (Rgba{0x80, 0x80, 0x80, 255}));
  frame(2, "b");  // same picture, other text
  EXPECT_FALSE(r.frame_reused());
}

TEST(RendererFrames, ScreenReadMidFrameShowsTheFrameSoFar) {
  Renderer r(8, 8);
  auto red = square({255, 0, 0, 255});
  auto blue = square({0, 0, 255, 255});
  for (int i = 0; i < 2; ++i) {
    r.begin_frame(kRoom);
    r.draw_picture(*red, 0, 0, 0, 1, 1, 0, 1);
    // The second time round nothing has been drawn for real yet: the read
    // must still find red here and not blue from the end of the last frame.
    EXPECT_EQ(r.screen().get(1, 1), (Rgba{255, 0, 0, 255})) << i;
    r.draw_picture(*blue, 0, 0, 0, 1, 1, 0, 1);
    r.end_frame();
    EXPECT_EQ(r.screen().get(1, 1), (Rgba{0, 0, 255, 255})) << i;
  }
}

TEST(RendererFrames, PixelsOfAFreedPictureStayUntilTheFrameIsDrawn) {
  Renderer r(8, 8);
  auto frame = [&](bool second) {
    r.begin_frame(kRoom);
    {
      render::Picture temporary = *square({0, 255, 0, 255});
      r.draw_picture(temporary, 0, 0, 0, 1, 1, 0, 1);
      r.draw_picture(temporary, 0, 4, 4, 1, 1, 0, 1);
    }                                      // freed before the frame ends
    if (second) r.draw_point(7, 0, 0xFF);  // differs from the last frame late
    r.end_frame();
  };
  frame(false);
  frame(true);
  EXPECT_EQ(r.screen().get(0, 0), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(r.screen().get(5, 5), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(r.screen().get(7, 0), (Rgba{255, 0, 0, 255}));
}

TEST(RendererFrames, FewerDrawsThanLastFrameAndStampFrames) {
  Renderer r(8, 8);
  auto red = square({255, 0, 0, 255});
  r.begin_frame(kRoom);
  r.draw_picture(*red, 0, 0, 0, 1, 1, 0, 1);
  r.draw_picture(*red, 0, 4, 4, 1, 1, 0, 1);
  r.end_frame();
  r.begin_frame(kRoom);
  r.draw_picture(*red, 0, 0, 0, 1, 1, 0, 1);
  r.end_frame();
  EXPECT_EQ(r.screen().get(5, 5), (Rgba{0x80, 0x80, 0x80, 255}));
  // Without clearing, the same half-transparent draw piles up every frame.
  std::uint8_t last = r.screen().get(1, 1).g;
  auto green = square({0, 255, 0, 255});
  for (int i = 0; i < 3; ++i) {
    r.begin_frame(std::nullopt);
    r.draw_picture(*green, 0, 0, 0, 1, 1, 0, 0.5);
    r.end_frame();
    EXPECT_FALSE(r.frame_reused());
    EXPECT_GT(r.screen().get(1, 1).g, last);
    last = r.screen().get(1, 1).g;
  }
}
