// The renderer's frames: an unchanged frame is left as it is, and whatever
// looks at the screen sees the very pixels a full redraw would give.
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/fonts.h"
#include "render/painter.h"
#include "render/shaders.h"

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
  Renderer r(16, 8, platform::default_font());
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
  Renderer r(8, 8, platform::default_font());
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
  Renderer r(8, 8, platform::default_font());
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
  Renderer r(8, 8, platform::default_font());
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

namespace {

// One letter a pixel: '.' the room colour, 'r', 'g', 'b' pure red, green, blue, '?' anything else.
std::string letters(const Bitmap& b) {
  std::string out;
  for (int y = 0; y < b.height(); ++y) {
    for (int x = 0; x < b.width(); ++x) {
      const Rgba p = b.get(x, y);
      out += p == Rgba{0x80, 0x80, 0x80, 255} ? '.'
             : p == Rgba{255, 0, 0, 255}      ? 'r'
             : p == Rgba{0, 255, 0, 255}      ? 'g'
             : p == Rgba{0, 0, 255, 255}      ? 'b'
                                              : '?';
    }
    out += '\n';
  }
  return out;
}

}  // namespace

TEST(RendererView, DrawingIsScaledFromRoomPixelsToTheScreen) {
  // An 8 x 8 room on a 4 x 16 screen: half as wide, twice as high, so a swapped axis shows.
  Renderer r(4, 16, platform::default_font());
  r.set_view(8, 8);
  Bitmap wide(4, 2);
  wide.fill(0xFF0000);  // blue (0xBBGGRR)
  const render::Picture blue(std::move(wide), 1);
  r.begin_frame(kRoom);
  r.fill_rect(2, 0, 5, 0, 0x0000FF);  // room columns 2-5 of row 0: red
  // 4 x 2 turned a quarter counterclockwise about its top-left at (2, 6): room [2, 4) x [2, 6).
  r.draw_picture(blue, 0, 2, 6, 1, 1, 90, 1);
  r.draw_point(0, 7, 0x00FF00);          // narrower than a screen pixel: still one
  r.draw_line(4, 7, 7, 7, 1, 0x00FF00);  // a thin line stays one pixel thin
  r.end_frame();
  EXPECT_EQ(letters(r.screen()),
            ".rr.\n.rr.\n....\n....\n"
            ".b..\n.b..\n.b..\n.b..\n.b..\n.b..\n.b..\n.b..\n"
            "....\n....\ng...\ng.gg\n");
  // Reads of the screen take room pixels too.
  EXPECT_EQ(r.screen_colour(5.5, 0.9), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(r.screen_colour(3, 5.9), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(r.screen_colour(8, 0), (Rgba{}));  // outside
  EXPECT_EQ(r.screen_rect({2, 2, 2, 4}), (render::IntRect{1, 4, 1, 8}));
  const Bitmap part = r.capture({2, 2, 2, 4});
  EXPECT_EQ(letters(part), "b\nb\nb\nb\nb\nb\nb\nb\n");
}

TEST(RendererView, ThickLinesAreScaledAcrossAsWellAsAlong) {
  // A 20 x 20 room on a 20 x 10 screen: a line 4 across is 2 rows high lying down, 4 columns standing.
  Renderer r(20, 10, platform::default_font());
  r.set_view(20, 20);
  r.begin_frame(kRoom);
  r.draw_line(2, 10, 17, 10, 4, 0x0000FF);
  r.draw_line(10, 2, 10, 17, 4, 0x0000FF);
  r.end_frame();
  const std::string across = "..rrrrrrrrrrrrrrr...\n", standing = "........rrrr........\n";
  const std::string empty = std::string(20, '.') + "\n";
  EXPECT_EQ(letters(r.screen()),
            empty + standing + standing + standing + across + across + standing + standing + empty + empty);
}

TEST(RendererView, TrianglesAndTextLandWhereTheirScaledPointsDo) {
  // The same drawing in a 20 x 10 room on a 40 x 10 screen, and in a 40 x 10 room
  // with every x and width doubled by hand: the two must agree pixel for pixel.
  auto draw = [](Renderer& r, double k) {
    r.begin_frame(kRoom);
    r.fill_triangle({1 * k, 9}, {9 * k, 9}, {5 * k, 5}, 0x00FF00);
    r.draw_text(10 * k, 0, "A", 0, 1, k, 1);
    r.end_frame();
  };
  Renderer scaled(40, 10, platform::default_font()), by_hand(40, 10, platform::default_font());
  scaled.set_view(20, 10);
  draw(scaled, 1);
  draw(by_hand, 2);
  EXPECT_NE(letters(scaled.screen()).find('?'), std::string::npos) << "the text was not drawn";
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(scaled.screen().get(x, y), by_hand.screen().get(x, y)) << x << "," << y;
}

TEST(RendererView, AnotherViewRedrawsTheSameCommands) {
  Renderer r(8, 8, platform::default_font());
  auto red = square({255, 0, 0, 255});
  auto frame = [&] {
    r.begin_frame(kRoom);
    r.draw_picture(*red, 0, 0, 0, 1, 1, 0, 1);
    r.end_frame();
  };
  frame();
  frame();
  EXPECT_TRUE(r.frame_reused());
  r.set_view(16, 16);
  frame();
  EXPECT_FALSE(r.frame_reused());
  EXPECT_EQ(letters(r.screen()), "rr......\nrr......\n" + std::string(6, '.') + "..\n" +
                                     "........\n........\n........\n........\n........\n");
  // Render targets keep their own pixels whatever the view.
  render::Surface target = Renderer::make_surface(4, 4);
  r.push_target(target);
  r.draw_picture(*red, 0, 0, 0, 1, 1, 0, 1);
  r.pop_target();
  EXPECT_EQ(target->get(3, 3), (Rgba{255, 0, 0, 255}));
}

TEST(RendererView, ThickLinesAreTheRasterizersOwnUnscaledAndFollowTheScale) {
  // Room-sized screen and a render target: exactly the rasterizer's pixels.
  Renderer r(20, 20, platform::default_font());
  auto target = Renderer::make_surface(20, 20);
  r.begin_frame(kRoom);
  r.draw_thick_line(3, 4, 15, 11, 5, 0x0000FF);
  r.push_target(target);
  r.draw_thick_line(3, 4, 15, 11, 5, 0x0000FF);
  r.pop_target();
  r.end_frame();
  Bitmap want(20, 20), on_screen(20, 20);
  want.fill(kRoom);
  render::draw_thick_line(want, 3, 4, 15, 11, 5, 0x0000FF, 1);
  EXPECT_TRUE(r.screen() == want);
  render::draw_thick_line(on_screen, 3, 4, 15, 11, 5, 0x0000FF, 1);
  EXPECT_TRUE(*target == on_screen);

  // A 20 x 20 room on a 20 x 10 screen: 4 across lying down is 2 rows, and the
  // square ends reach 2 room pixels beyond the end pixels' centres either way.
  Renderer s(20, 10, platform::default_font());
  s.set_view(20, 20);
  s.begin_frame(kRoom);
  s.draw_thick_line(4, 10, 15, 10, 4, 0x0000FF);
  s.end_frame();
  const std::string empty = std::string(20, '.') + "\n", across = "..rrrrrrrrrrrrrrr...\n";
  EXPECT_EQ(letters(s.screen()),
            empty + empty + empty + empty + across + across + empty + empty + empty + empty);
}

TEST(RendererView, FilesAreTakenInRoomPixelsWhateverTheScreensSize) {
  // The same frame on screens of the view's size, smaller, larger and of another
  // shape: the room capture of each is the unscaled frame, pixel for pixel.
  Bitmap corner(3, 2);
  corner.fill(0xFF0000);
  corner.set(0, 0, render::rgba_from_colour(0x0000FF));
  const render::Picture pic(std::move(corner), 1);
  auto draw = [&](Renderer& r) {
    r.begin_frame(kRoom);
    r.fill_rect(1, 1, 4, 2, 0x00FF00);
    r.draw_picture(pic, 0, 5, 3, 1, 1, 0, 1);
    r.draw_text(0, 4, "A", 0);
    r.end_frame();
  };
  Renderer plain(10, 8);
  draw(plain);
  const render::IntRect rect{-2, 1, 12, 9};  // reaches outside the view on three sides
  const Bitmap want = plain.capture(rect);
  for (const render::IntRect screen : {render::IntRect{0, 0, 7, 5}, {0, 0, 20, 16}, {0, 0, 13, 24}}) {
    SCOPED_TRACE(std::to_string(screen.w) + " x " + std::to_string(screen.h));
    Renderer r(screen.w, screen.h);
    r.set_view(10, 8);
    draw(r);
    EXPECT_TRUE(r.capture_room(rect) == want);
    // A frame left as it was is taken the same way.
    draw(r);
    ASSERT_TRUE(r.frame_reused());
    EXPECT_TRUE(r.capture_room(rect) == want);
  }
}

TEST(RendererView, AScreenThatKeepsEarlierFramesIsSampledBackToRoomPixels) {
  // Without a clear (the stamp effect) the screen holds more than one frame's
  // draws: each room pixel takes the screen pixel under its centre.
  Renderer r(16, 16);
  r.set_view(8, 8);
  r.begin_frame(kRoom);
  r.fill_rect(0, 0, 1, 0, 0x0000FF);
  r.end_frame();
  r.begin_frame(std::nullopt);
  r.fill_rect(6, 7, 7, 7, 0xFF0000);
  r.end_frame();
  EXPECT_EQ(letters(r.capture_room({0, 0, 8, 8})),
            "rr......\n........\n........\n........\n........\n........\n........\n......bb\n");
}

// ---- Kept layers -------------------------------------------------------------------

namespace {

// Distinct pixels everywhere, a transparent corner and a translucent band.
std::shared_ptr<render::Picture> photo(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.set(x, y,
            {static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 255 / h),
             static_cast<std::uint8_t>((x * 7 + y * 13) & 255),
             static_cast<std::uint8_t>(x + y < 5 ? 0 : (y == 3 ? 128 : 255))});
  return std::make_shared<render::Picture>(std::move(b), 1, w / 2.0, h / 2.0);
}

}  // namespace

// A turned, scaled or shaded layer dragged by whole pixels is blended from
// what an earlier frame sampled: every frame still equals clearing the screen
// and drawing the pictures afresh, including moves past the kept margin, a
// second layer over it that hides the first (which then need not be drawn),
// and frames drawn through a shader or half opaque.
TEST(RendererKeptLayers, DraggedFramesEqualFreshDraws) {
  auto back = photo(260, 200), fore = photo(400, 300);
  render::GreyShader grey;
  struct Case {
    double scale, angle, alpha;
    bool shaded;
    double back_angle;
    double screen_scale;  // screen pixels per room pixel
  };
  // clang-format off
  const Case cases[] = {{1, 30, 1, false, 0, 1}, {0.8, 30, 0.5, false, 0, 1}, {1.3, -75, 1, true, 0, 1},
                        {1, 0, 1, false, 10, 1}, {0.6, 200, 1, false, 45, 1}, {1, 30, 1, false, 0, 1.5},
                        {0.9, 30, 0.75, true, 0, 2}};
  // clang-format on
  // Still, small steps, steps past the kept margin both ways (the kept pixels
  // move up, down, left and right), a jump away from all of it, still.
  // clang-format off
  const int path[][2] = {{0, 0}, {0, 0}, {1, 0}, {2, 1}, {5, -3}, {5, 32}, {5, 67}, {5, -3}, {45, 20},
                         {85, 40}, {86, 40}, {40, -10}, {-30, -60}, {-31, -60}, {-5, 30}, {300, 300},
                         {0, 0}, {0, 0}};
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.angle) + " " + std::to_string(c.alpha));
    const int sw = static_cast<int>(64 * c.screen_scale), sh = static_cast<int>(40 * c.screen_scale);
    Renderer r(sw, sh);
    r.set_view(64, 40);
    for (const auto& step : path) {
      const double fx = 30.25 + step[0], fy = 20 + step[1];
      r.begin_frame(kRoom);
      r.draw_picture(*back, 0, 32, 20, 1, 1, c.back_angle, 1);
      if (c.shaded) r.set_shader(&grey);
      r.draw_picture(*fore, 0, fx, fy, c.scale, c.scale, c.angle, c.alpha);
      r.reset_shader();
      r.end_frame();

      Bitmap want(sw, sh);
      want.fill(kRoom);
      auto draw = [&](render::PixelView px, const render::Placement& p) {
        if (c.screen_scale == 1) {
          render::draw_image(want, px, px.rect(), p);
        } else {
          const auto m = render::anchor_placement(p, c.screen_scale, c.screen_scale);
          render::draw_anchored(want, px, px.rect(), *m, p.alpha, want.rect());
        }
      };
      draw(back->bitmap(), {32, 20, back->xorigin, back->yorigin, 1, 1, c.back_angle, 1});
      draw(c.shaded ? grey.filtered(*fore, 0) : render::PixelView(fore->bitmap()),
           {fx, fy, fore->xorigin, fore->yorigin, c.scale, c.scale, c.angle, c.alpha});
      ASSERT_TRUE(r.screen() == want) << "at step " << step[0] << ", " << step[1];
    }
    EXPECT_GT(r.kept_layer_draws(), 0u);
  }
}

// A kept layer that covers the screen hides the layers under it, also in the
// frame where it moves past its kept margin: they are not sampled again then.
TEST(RendererKeptLayers, LayersUnderACoverMovingPastItsMarginAreNotSampledAgain) {
  auto back = photo(260, 200);
  Bitmap opaque(400, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      opaque.set(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90, 255});
  const render::Picture fore(std::move(opaque), 1, 200, 150);
  Renderer r(96, 60);  // the room at 1.5 times
  r.set_view(64, 40);
  std::uint64_t after_start = 0;
  for (int i = 0; i < 150; ++i) {
    r.begin_frame(kRoom);
    r.draw_picture(*back, 0, 32, 20, 1, 1, 10, 1);
    r.draw_picture(fore, 0, -40 + i, 20, 0.9, 0.9, 30, 1);
    r.end_frame();
    if (i == 10) after_start = r.layers_sampled_whole();
  }
  EXPECT_GT(r.kept_layer_draws(), 140u);
  EXPECT_EQ(r.layers_sampled_whole(), after_start);
}

// A layer whose turn changes every frame is drawn straight, never kept.
TEST(RendererKeptLayers, ALayerTurningEveryFrameIsNotKept) {
  auto fore = photo(41, 29);
  Renderer r(64, 40);
  for (int i = 0; i < 6; ++i) {
    r.begin_frame(kRoom);
    r.draw_picture(*fore, 0, 30, 20, 1, 1, 10 + i, 1);
    r.end_frame();
  }
  EXPECT_EQ(r.kept_layer_draws(), 0u);
}
