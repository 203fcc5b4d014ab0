// The layers' draw handler: which draws happen in which order, and what the
// three shaders do to the pixels they draw.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "layers/layer.h"
#include "render/filters/blur.h"
#include "render/filters/random_picture.h"
#include "test_app.h"

using layers::Layer;
using render::Bitmap;
using render::Rgba;
using testing_app::TestApp;

namespace {

// A picture with every pixel given, origin at its top-left corner.
render::Picture picture_of(int w, int h, Rgba colour) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.set(x, y, colour);
  return render::Picture(std::move(b), 1);
}

struct Work : TestApp {
  Layer* back;
  Layer* fore;
  explicit Work(bool reuse = true) {
    app.engine.renderer().set_frame_reuse(reuse);
    start_work_room();
    back = app.engine.find_as<Layer>("base_picture");
    fore = app.engine.find_as<Layer>("picture1");
    *back->display_picture = picture_of(16, 12, {200, 40, 40, 255});
    *fore->display_picture = picture_of(16, 12, {40, 40, 200, 255});
    back->x = 300, back->y = 400;
    fore->x = 700, fore->y = 400;
    frames(1);
  }
  // One frame; the draws of `l`'s picture, as "plain", a shader's name, or "quad".
  std::vector<std::string> draws(Layer* l) {
    std::vector<render::Renderer::TracedDraw> trace;
    app.engine.renderer().set_trace(&trace);
    frames(1);
    app.engine.renderer().set_trace(nullptr);
    std::vector<std::string> out;
    for (const auto& d : trace)
      if (d.generation == l->display_picture->generation())
        out.push_back(d.quad ? "quad" + d.shader : d.shader.empty() ? "plain" : d.shader);
    return out;
  }
  Rgba pixel(int x, int y) { return app.engine.renderer().screen().get(x, y); }
};

using Draws = std::vector<std::string>;

}  // namespace

TEST(LayerDraw, DrawsInTheOrderTheRulesCallFor) {
  struct Case {
    const char* what;
    double effect, bfaoo, stretchy, xtscl, ytscl;
    double bnw, blur, hue;
    Draws back, fore;
  } cases[] = {
      {"nothing on", 0, 1, 0, 1, 1, 0, 0, 0, {"plain"}, {"plain"}},
      {"alpha effect", 3, 1, 0, 1, 1, 0, 0, 0, {"plain"}, {"plain"}},
      {"grey only", 5, 1, 0, 1, 1, 1, 0, 0, {"bnwer"}, {"plain"}},
      {"blur only", 1, 1, 0, 1, 1, 0, 1, 0, {"blurer"}, {"plain"}},
      {"hue: never plain", 6, 1, 0, 1, 1, 0, 0, 1, {"sh_hue"}, {"plain"}},
      {"all three, laid over", 6, 1, 0, 1, 1, 1, 1, 1, {"bnwer", "blurer", "sh_hue"}, {"plain"}},
      {"blur and hue", 1, 1, 0, 1, 1, 0, 1, 1, {"blurer", "sh_hue"}, {"plain"}},
      {"stretch mode 1", 2, 1, 1, 1, 1, 0, 0, 0, {"plain"}, {"plain"}},
      {"stretch mode 2 blurred", 2, 1, 2, 1, 1, 0, 1, 0, {"blurer"}, {"plain"}},
      {"edge mode, no cut: corners only", 2, 1, 3, 1, 1, 0, 0, 0, {"quad"}, {"plain"}},
      {"edge mode, other layer edited", 2, 0, 4, 1, 1, 0, 0, 0, {"plain"}, {"quad"}},
      {"edge mode over a blur", 2, 1, 6, 1, 1, 0, 1, 0, {"blurer", "quad"}, {"plain"}},
      {"edge mode over hue", 2, 1, 5, 1, 1, 0, 0, 1, {"sh_hue", "quad"}, {"plain"}},
      {"cut 3 left over, blur", 1, 1, 3, 1, 0.5, 0, 1, 0, {"blurer", "plain"}, {"plain"}},
      {"cut 4 left over, grey", 5, 1, 4, 0.5, 1, 1, 0, 0, {"bnwer", "plain"}, {"plain"}},
      {"cut 5 in stretch, grey", 2, 1, 5, 1, 0.25, 1, 0, 0, {"bnwer", "plain"}, {"plain"}},
      {"cut 6, hue on: no plain", 6, 1, 6, 0.5, 1, 0, 0, 1, {"sh_hue"}, {"plain"}},
      {"cut in x, mode 3 needs y", 2, 1, 3, 0.5, 1, 0, 1, 0, {"blurer"}, {"plain"}},
  };
  for (const Case& c : cases) {
    Work w;
    w.st().effect = c.effect;
    w.st().bfaoo = c.bfaoo;
    w.st().stretchy = c.stretchy;
    w.st().xtscl = c.xtscl;
    w.st().ytscl = c.ytscl;
    w.st().bnwon = c.bnw;
    w.st().bluron = c.blur;
    w.st().cansat1 = c.hue;
    EXPECT_EQ(w.draws(w.back), c.back) << c.what;
    // The same rules on the foreground's own fields.
    Work f;
    f.st().effect = c.effect;
    f.st().bfaoo = 1 - c.bfaoo;
    f.st().stretchy = c.stretchy;
    f.st().xtscl = c.xtscl;
    f.st().ytscl = c.ytscl;
    f.st().bnwon2 = c.bnw;
    f.st().bluron2 = c.blur;
    f.st().cansat2 = c.hue;
    EXPECT_EQ(f.draws(f.fore), c.back) << c.what << " (foreground)";
    EXPECT_EQ(f.draws(f.back), c.fore) << c.what << " (background, foreground edited)";
  }
}

TEST(LayerDraw, HiddenLayersDrawNothing) {
  Work w;
  w.st().bluron = w.st().cansat2 = 1;
  w.st().lock2 = 1;
  w.frames(1);
  EXPECT_TRUE(w.draws(w.back).empty());
  EXPECT_TRUE(w.draws(w.fore).empty());
}

TEST(LayerDraw, FourCornerDrawUsesTheCornersOfTheMode) {
  // Mode 3 pulls the top corners in to tce[0] and tce[2]: a trapezoid.
  Work w;
  w.st().effect = 2, w.st().bfaoo = 1, w.st().stretchy = 3, w.st().xtscl = w.st().ytscl = 1;
  const double tpos[4] = {100, 300, 200, 400};  // left, top, right, bottom
  for (int k = 0; k < 4; ++k) w.st().tpos[k] = tpos[k];
  w.st().tce[0] = 140, w.st().tce[2] = 160;
  w.frames(1);
  const Rgba red{200, 40, 40, 255};
  EXPECT_EQ(w.pixel(150, 301), red);  // top middle: inside
  EXPECT_NE(w.pixel(110, 301), red);  // top left: cut away
  EXPECT_EQ(w.pixel(101, 399), red);  // bottom keeps the full width
  EXPECT_EQ(w.pixel(198, 399), red);
  EXPECT_NE(w.pixel(150, 401), red);
}

TEST(LayerShaders, KnownColours) {
  // Red, green, blue, white, half-transparent red, at one pixel each.
  Work w;
  Bitmap b(5, 1);
  b.set(0, 0, {255, 0, 0, 255});
  b.set(1, 0, {0, 255, 0, 255});
  b.set(2, 0, {0, 0, 255, 255});
  b.set(3, 0, {255, 255, 255, 255});
  b.set(4, 0, {255, 0, 0, 128});
  *w.back->display_picture = render::Picture(b, 1);
  w.back->x = 300, w.back->y = 400;

  w.st().bnwon = 1;
  w.frames(1);
  // Rec. 601 luma of each primary; white stays white.
  EXPECT_EQ(w.pixel(300, 400), (Rgba{76, 76, 76, 255}));
  EXPECT_EQ(w.pixel(301, 400), (Rgba{150, 150, 150, 255}));
  EXPECT_EQ(w.pixel(302, 400), (Rgba{29, 29, 29, 255}));
  EXPECT_EQ(w.pixel(303, 400), (Rgba{255, 255, 255, 255}));
  // Alpha kept: half of grey 76 over the room's 228.
  EXPECT_NEAR(w.pixel(304, 400).r, (76 * 128 + 228 * 127) / 255, 1);

  w.st().bnwon = 0;
  w.st().cansat1 = 1;
  for (double position : {0.0, 1.0}) {
    w.st().sat1 = position;
    w.frames(1);
    EXPECT_EQ(w.pixel(300, 400), (Rgba{255, 0, 0, 255})) << position;
    EXPECT_EQ(w.pixel(302, 400), (Rgba{0, 0, 255, 255})) << position;
  }
  w.st().sat1 = 1.0 / 3;
  w.frames(1);
  const Rgba turned = w.pixel(300, 400);
  EXPECT_GT(turned.g, turned.r) << "a third of a turn takes red towards green";
  EXPECT_GT(turned.g, turned.b);
  EXPECT_EQ(w.pixel(303, 400), (Rgba{255, 255, 255, 255}));  // greys stay
}

TEST(LayerShaders, BlurHasNoDarkHaloAndFollowsItsValue) {
  // A white square with a transparent border over the light room colour: a
  // blur that mixed in transparent black would darken the edge.
  Work w;
  constexpr int n = 400;  // sigma = n / value
  Bitmap b(n, n);
  for (int y = 160; y < 240; ++y)
    for (int x = 160; x < 240; ++x) b.set(x, y, {255, 255, 255, 255});
  *w.back->display_picture = render::Picture(b, 1);
  w.back->x = 300, w.back->y = 250;
  w.st().bluron = 1;
  std::vector<int> spread;
  for (double value : {400.0, 200.0, 100.0}) {
    w.back->vBlur = value;
    w.frames(1);
    int lighter = 0;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const Rgba p = w.pixel(300 + x, 250 + y);
        EXPECT_GE(p.r, 0xE4 - 1) << "dark halo at " << x << "," << y << " value " << value;
        lighter += p.r > 0xE4 + 2;
      }
    spread.push_back(lighter);
  }
  // Lower values blur more: the light spreads over more pixels.
  EXPECT_LT(spread[0], spread[1]);
  EXPECT_LT(spread[1], spread[2]);
  EXPECT_DOUBLE_EQ(render::filters::blur_sigma(n, n / 2, 100), 4);
}

TEST(LayerShaders, AShaderDrawLandsWhereThePlainDrawDoes) {
  // A grey picture is its own greyscale and hue position 1 is the identity: a
  // draw through either must give the plain draw's pixels exactly, rotated,
  // scaled, half transparent.
  Bitmap b(21, 13);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 21; ++x) {
      const auto v = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
      b.set(x, y, {v, v, v, static_cast<std::uint8_t>(x == 0 ? 90 : 255)});
    }
  auto run = [&](int shader) {
    Work w;
    *w.back->display_picture = render::Picture(b, 1, 10, 6);
    w.back->x = 300.3, w.back->y = 400.6;
    w.back->angle = 30, w.back->xscale = 1.7, w.back->yscale = 0.8, w.back->alpha = 0.5;
    w.st().holdp1sx = 1.7, w.st().holdp1sy = 0.8;
    if (shader == 1) w.st().bnwon = 1;
    if (shader == 2) w.st().cansat1 = 1, w.st().sat1 = 1;
    w.frames(1);
    return w.app.engine.renderer().screen();
  };
  const Bitmap plain = run(0);
  EXPECT_TRUE(plain == run(1)) << "greyscale moved the picture";
  EXPECT_TRUE(plain == run(2)) << "hue shift moved the picture";
}

TEST(LayerShaders, FilterRunsOncePerChangeOfPictureFrameOrValue) {
  Work w;
  w.st().bluron = 1;
  render::Shader& blur = w.app.shaders.blurer;
  w.frames(1);
  const auto runs = blur.runs();
  w.frames(3);
  w.back->x += 7;  // moving needs no new filtering
  w.frames(2);
  EXPECT_EQ(blur.runs(), runs);
  w.back->vBlur = 995;
  w.frames(3);
  EXPECT_EQ(blur.runs(), runs + 1);
  *w.back->display_picture = picture_of(16, 12, {1, 2, 3, 255});  // a new picture, in place
  w.frames(3);
  EXPECT_EQ(blur.runs(), runs + 2);
  // Both layers blurred: each keeps its own result, neither evicts the other.
  w.st().bluron2 = 1;
  w.frames(3);
  EXPECT_EQ(blur.runs(), runs + 3);
  w.fore->vBlur = 500;
  w.frames(3);
  EXPECT_EQ(blur.runs(), runs + 4);
}

// A big blurred picture is filtered only where it is drawn; dragged into view
// (straight, then turned), every frame shows exactly what a plain draw of the
// whole picture blurred beforehand shows.
TEST(LayerShaders, PartlyFilteredBlurEqualsTheWholeBlurWhileDraggedIntoView) {
  const Bitmap photo = render::test::random_picture(1500, 900, render::test::Alpha::Random, 11);
  Bitmap whole;
  render::filters::blur(whole, photo, 150);
  Work shaded, plain;
  *shaded.back->display_picture = render::Picture(photo, 1);
  *plain.back->display_picture = render::Picture(whole, 1);
  shaded.back->vBlur = 150;
  shaded.st().bluron = 1;
  for (Work* w : {&shaded, &plain}) w->fore->visible = false;
  struct Step {
    double x, y, angle;
  };
  std::vector<Step> steps;
  for (int k = 0; k <= 12; ++k) steps.push_back({-1600.0 + 130 * k, 200.0 - 20 * k, 0});
  for (int k = 0; k <= 6; ++k) steps.push_back({60.0 + 9.5 * k, -40.0 + 3 * k, 30.0 + 5 * k});
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "at " << step.x << ", " << step.y << ", turned " << step.angle);
    for (Work* w : {&shaded, &plain}) {
      w->back->x = step.x, w->back->y = step.y, w->back->angle = step.angle;
      w->frames(1);
    }
    const Bitmap& got = shaded.app.engine.renderer().screen();
    const Bitmap& want = plain.app.engine.renderer().screen();
    ASSERT_EQ(got.width(), want.width());
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x)
        ASSERT_EQ(got.at(x, y), want.at(x, y)) << "at (" << x << ", " << y << ")";
  }
  const render::Shader& blur = shaded.app.shaders.blurer;
  EXPECT_EQ(blur.runs(), 1u);
  // Some of the picture never came into view, so it was never filtered.
  EXPECT_LT(blur.filtered_pixels(), 1500u * 900u);
  EXPECT_GT(blur.filtered_pixels(), 0u);
}

TEST(LayerDraw, FramesLeftUndrawnEqualFramesDrawnAfresh) {
  // The same run twice, once leaving unchanged frames as they are: every
  // frame must come out the same, with the stamp effect too.
  Work reused(true), fresh(false);
  int reused_frames = 0;
  auto step = [&](auto change) {
    for (Work* w : {&reused, &fresh}) change(*w);
    for (int i = 0; i < 3; ++i) {
      reused.frames(1);
      fresh.frames(1);
      reused_frames += reused.app.engine.renderer().frame_reused();
      ASSERT_TRUE(reused.app.engine.renderer().screen() == fresh.app.engine.renderer().screen());
    }
  };
  step([](Work&) {});
  step([](Work& w) { w.st().bluron = 1, w.st().cansat2 = 1, w.st().sat2 = 0.25; });
  step([](Work& w) { w.fore->angle = 30, w.fore->x = 360, w.fore->alpha = 0.6; });
  step([](Work& w) { w.fore->x += 1; });
  step([](Work& w) { w.st().stamp = 1; });  // no clearing: half-transparent draws pile up
  step([](Work& w) { w.fore->x += 15; });
  step([](Work& w) { w.st().stamp = 0; });
  step([](Work& w) { w.st().lock2 = 1; });
  step([](Work& w) { w.st().lock2 = 0, w.st().effect = 2, w.st().stretchy = 4; });
  EXPECT_GT(reused_frames, 0);
  EXPECT_FALSE(fresh.app.engine.renderer().frame_reused());
}

namespace {

// An 8 x 6 picture whose every pixel has its own colour, so a sample tells which
// pixel of the picture landed there: red grows to the right, green downwards.
Rgba cell_colour(int cx, int cy) {
  return {static_cast<std::uint8_t>(15 + 30 * cx), static_cast<std::uint8_t>(15 + 40 * cy), 128, 255};
}

}  // namespace

TEST(LayerDraw, FourCornerDrawOfEachEdgeModeKeepsThePictureUpright) {
  // The picture is mapped onto the box (100, 300)-(180, 360), ten times its size,
  // with the moved edge's two corners pulled 20 pixels (sideways) or 15 (up and
  // down) towards each other. Samples lie 1 to 3 pixels inside each corner of the
  // drawn shape; "cut" samples lie in the box's corners that the pull left empty.
  Bitmap b(8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) b.set(x, y, cell_colour(x, y));
  const Rgba room = render::rgba_from_colour(core::kRoomBackground);
  struct Sample {
    int x, y;
    int cx, cy;  // the picture's pixel expected there; -1: the room's background
  };
  // clang-format off
  struct Case {
    const char* what;
    double mode;
    std::array<std::pair<int, double>, 2> moved;  // tce index and its new value
    std::array<Sample, 6> samples;
  } cases[] = {
      {"Top", 3, {{{0, 120}, {2, 160}}},
       {{{121, 301, 0, 0}, {158, 301, 7, 0}, {177, 358, 7, 5},
         {102, 358, 0, 5}, {101, 301, -1, -1}, {178, 301, -1, -1}}}},
      {"Right", 4, {{{3, 315}, {5, 345}}},
       {{{101, 302, 0, 0}, {178, 316, 7, 0}, {178, 343, 7, 5},
         {101, 357, 0, 5}, {178, 301, -1, -1}, {178, 358, -1, -1}}}},
      {"Btm", 5, {{{4, 160}, {6, 120}}},
       {{{101, 301, 0, 0}, {178, 301, 7, 0}, {158, 358, 7, 5},
         {121, 358, 0, 5}, {101, 358, -1, -1}, {178, 358, -1, -1}}}},
      {"Left", 6, {{{1, 315}, {7, 345}}},
       {{{101, 316, 0, 0}, {178, 302, 7, 0}, {178, 358, 7, 5},
         {101, 343, 0, 5}, {101, 301, -1, -1}, {101, 358, -1, -1}}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Work w;
    *w.back->display_picture = render::Picture(b, 1);
    w.st().effect = 2, w.st().bfaoo = 1, w.st().stretchy = c.mode, w.st().xtscl = w.st().ytscl = 1;
    const double tpos[4] = {100, 300, 180, 360};
    for (int k = 0; k < 4; ++k) w.st().tpos[k] = tpos[k];
    const double corners[8] = {100, 300, 180, 300, 180, 360, 100, 360};
    for (int k = 0; k < 8; ++k) w.st().tce[k] = corners[k];
    for (const auto& [k, v] : c.moved) w.st().tce[k] = v;
    w.frames(1);
    for (const Sample& s : c.samples) {
      const Rgba want = s.cx < 0 ? room : cell_colour(s.cx, s.cy);
      EXPECT_EQ(w.pixel(s.x, s.y), want) << c.what << " at " << s.x << "," << s.y;
    }
  }
}
