// The layers' arrow keys, effect by effect.

#include <gtest/gtest.h>

#include "layers/layer.h"
#include "platform/keys.h"
#include "test_app.h"
#include "tools/colbnw.h"

using layers::Layer;
using testing_app::TestApp;

namespace {

using keys::kDown;
using keys::kLeft;
using keys::kRight;
using keys::kUp;

struct Keys : TestApp {
  Layer* back;
  Layer* fore;
  Keys() {
    start_work_room();
    back = app.engine.find_as<Layer>("base_picture");
    fore = app.engine.find_as<Layer>("picture1");
  }
  void down(int code) { app.engine.input().queue({platform::InputEvent::Kind::KeyDown, code, 0, 0, {}}); }
  void up(int code) { app.engine.input().queue({platform::InputEvent::Kind::KeyUp, code, 0, 0, {}}); }
  // Holds a key for n frames, then lets it go.
  void hold(int code, int n) {
    down(code);
    frames(n);
    up(code);
    frames(1);
  }
  // One step, and the pause that follows it.
  void tap(int code) { hold(code, 1), frames(1); }
  // Gives a layer a plain w x h picture with its origin at the centre.
  void picture(Layer* l, int w, int h) {
    l->show(std::make_shared<render::Picture>(render::Bitmap(w, h), 1, w / 2.0, h / 2.0));
  }
  // An edge mode entered as the menu enters it: the box and corners from the layer.
  void edge_mode(Layer* l, double mode) {
    st().stretchy = mode;
    render::PixelBox b = l->bbox();
    double* p = st().tpos;
    p[0] = b.left, p[1] = b.top, p[2] = b.right, p[3] = b.bottom;
    const double c[8] = {p[0], p[1], p[2], p[1], p[2], p[3], p[0], p[3]};
    for (int k = 0; k < 8; ++k) st().tce[k] = c[k];
  }
};

}  // namespace

TEST(LayerKeys, BlurStepsEverySecondFrameBetween100And1000) {
  Keys t;
  t.st().effect = 1;
  t.st().bluron = 1;
  t.down(kUp);
  t.frames(1);
  EXPECT_EQ(t.back->vBlur, 995);
  EXPECT_EQ(t.back->canblur, 0);
  t.frames(29);
  EXPECT_EQ(t.back->vBlur, 995);  // as long as a tap lasts, one step
  t.frames(1);                    // the 31st frame of the press
  EXPECT_EQ(t.back->vBlur, 990);
  t.frames(1);
  EXPECT_EQ(t.back->vBlur, 990);  // paused
  t.frames(1);
  EXPECT_EQ(t.back->vBlur, 985);
  t.frames(353);  // 176 more steps, one every second frame
  EXPECT_EQ(t.back->vBlur, 105);
  t.frames(1);  // the 180th
  EXPECT_EQ(t.back->vBlur, 100);
  t.frames(40);
  t.up(kUp);
  t.frames(3);
  EXPECT_EQ(t.back->vBlur, 100);
  EXPECT_DOUBLE_EQ(t.st().blured, 99);
  EXPECT_EQ(t.fore->vBlur, 1000);  // the other layer is not edited
  EXPECT_EQ(t.st().blured2, 1);

  // Down at the top stays there but shows its value.
  Keys d;
  d.st().effect = 1;
  d.st().bluron = 1;
  d.tap(kDown);
  EXPECT_EQ(d.back->vBlur, 1000);
  EXPECT_DOUBLE_EQ(d.st().blured, 990);
}

TEST(LayerKeys, BlurNeedsItsDrawingOnTheEditedLayerAndNoLoadOrSave) {
  struct Case {
    double bluron, bluron2, bfaoo, saveorload;
    double back_blur, fore_blur;
  } cases[] = {
      {0, 0, 1, 0, 1000, 1000},
      {0, 1, 0, 0, 1000, 995},
      {1, 1, 0, 0, 1000, 995},
      {1, 0, 1, 2, 1000, 1000},
  };
  for (const Case& c : cases) {
    Keys t;
    t.st().effect = 1;
    t.st().bluron = c.bluron, t.st().bluron2 = c.bluron2, t.st().bfaoo = c.bfaoo,
    t.st().saveorload = c.saveorload;
    t.tap(kUp);
    EXPECT_EQ(t.back->vBlur, c.back_blur);
    EXPECT_EQ(t.fore->vBlur, c.fore_blur);
  }
}

TEST(LayerKeys, OpacityAndHueStopExactlyAtTheirBounds) {
  for (bool background : {true, false}) {
    Keys t;
    Layer* l = background ? t.back : t.fore;
    t.st().bfaoo = background ? 1 : 0;
    t.st().effect = 3;  // whether or not the menu switched opacity on
    t.hold(kDown, 250);
    EXPECT_EQ(l->alpha, 0);
    t.frames(2);
    t.tap(kUp);
    EXPECT_DOUBLE_EQ(l->alpha, 0.01);
    t.hold(kUp, 250);
    EXPECT_EQ(l->alpha, 1);
    // The foreground's one flag serves both directions; the background has two.
    t.down(kDown);
    t.frames(1);
    EXPECT_EQ(background ? l->timer(0) : l->timer(1), 2);
    EXPECT_EQ(background ? l->timer(1) : l->timer(0), -1);
    t.up(kDown);
    t.frames(3);

    t.st().effect = 6;
    (background ? t.st().cansat1 : t.st().cansat2) = 1;
    double& sat = background ? t.st().sat1 : t.st().sat2;
    t.hold(kUp, 500);
    EXPECT_EQ(sat, 1);
    t.frames(2);
    t.hold(kDown, 500);
    EXPECT_EQ(sat, 0);
    EXPECT_EQ(l->timer(5), -1);
    EXPECT_EQ(background ? t.fore->alpha : t.back->alpha, 1);
  }
}

TEST(LayerKeys, RotationWrapsAndShowsTheAngleNegated) {
  Keys t;
  t.st().effect = 4;
  t.back->canturn = t.back->turn = 1;
  t.tap(kRight);
  EXPECT_EQ(t.back->angle, 359);
  EXPECT_EQ(t.st().rotarydegrees, -359);
  t.tap(kLeft);
  t.tap(kLeft);
  EXPECT_EQ(t.back->angle, 1);
  EXPECT_EQ(t.st().rotarydegrees, -1);
  // Without the menu's switch the keys do nothing.
  t.back->canturn = 0;
  t.tap(kLeft);
  EXPECT_EQ(t.back->angle, 1);
  EXPECT_EQ(t.fore->angle, 0);
}

TEST(LayerKeys, StretchUpAndDownInEveryMode) {
  struct Case {
    double mode;
    int key;
    double xscale, yscale, dx, dy;
    int moved[2];  // indices of tce moved by +1 and by -1 (-1: none)
    double shown;  // the percentage shown after the step
  } cases[] = {
      {0, kUp, 1.01, 1.01, 0, 0, {-1, -1}, 101}, {0, kDown, 0.99, 0.99, 0, 0, {-1, -1}, 99},
      {1, kUp, 1.01, 1, 0.02, 0, {-1, -1}, 101}, {1, kDown, 0.99, 1, -0.02, 0, {-1, -1}, 99},
      {2, kUp, 1, 1.01, 0, 0.02, {-1, -1}, 101}, {2, kDown, 1, 0.99, 0, -0.02, {-1, -1}, 99},
      {3, kUp, 1, 1, 0, 0, {0, 2}, 99},     // top corners inward
      {3, kDown, 1, 1, 0, 0, {2, 0}, 101},  // outward: 1 pixel on 200 shows 101
      {4, kUp, 1, 1, 0, 0, {3, 5}, 98},          {4, kDown, 1, 1, 0, 0, {5, 3}, 102},
      {5, kUp, 1, 1, 0, 0, {6, 4}, 99},          {5, kDown, 1, 1, 0, 0, {4, 6}, 101},
      {6, kUp, 1, 1, 0, 0, {1, 7}, 98},          {6, kDown, 1, 1, 0, 0, {7, 1}, 102},
  };
  for (const Case& c : cases) {
    Keys t;
    t.st().effect = 2;
    t.st().canstretch = 1;
    t.picture(t.back, 200, 100);
    t.edge_mode(t.back, c.mode);
    const double x0 = t.back->x, y0 = t.back->y;
    double before[8];
    for (int k = 0; k < 8; ++k) before[k] = t.st().tce[k];
    t.tap(c.key);
    const std::string what = "mode " + std::to_string(c.mode) + (c.key == kUp ? " Up" : " Down");
    EXPECT_DOUBLE_EQ(t.back->xscale, c.xscale) << what;
    EXPECT_DOUBLE_EQ(t.back->yscale, c.yscale) << what;
    EXPECT_NEAR(t.back->x - x0, c.dx, 1e-9) << what;
    EXPECT_NEAR(t.back->y - y0, c.dy, 1e-9) << what;
    for (int k = 0; k < 8; ++k) {
      double d = k == c.moved[0] ? 1 : k == c.moved[1] ? -1 : 0;
      EXPECT_EQ(t.st().tce[k] - before[k], d) << what << " tce[" << k << "]";
    }
    EXPECT_NEAR(t.st().stretched, c.shown, 1e-9) << what;
    EXPECT_EQ(t.st().stretched2, 1);
  }
}

TEST(LayerKeys, StretchDownStopsAtFivePixelsAndUpHasNoLimit) {
  for (double mode : {0.0, 1.0, 2.0}) {
    Keys t;
    t.st().effect = 2;
    t.st().bfaoo = 0;
    t.st().canstretch2 = 1;
    t.st().stretchy = mode;
    t.picture(t.fore, 10, 20);
    t.hold(kDown, 400);
    const double w = t.fore->sprite_width() * t.fore->xscale, h = t.fore->sprite_height() * t.fore->yscale;
    EXPECT_NEAR(std::min(w, h), 5, 1e-9) << mode;  // the last step reached 5 exactly
    const double xs = t.fore->xscale, ys = t.fore->yscale;
    t.tap(kDown);
    EXPECT_EQ(t.fore->xscale, xs);
    EXPECT_EQ(t.fore->yscale, ys);
    t.hold(kUp, 600);
    EXPECT_GT(std::max(t.fore->xscale, t.fore->yscale), 2.5) << mode;
  }
  // The edge modes move corners, not the size, but the same limit holds.
  Keys t;
  t.st().effect = 2;
  t.st().canstretch = 1;
  t.picture(t.back, 200, 5);
  t.edge_mode(t.back, 3);
  const double c2 = t.st().tce[2];
  t.tap(kDown);
  EXPECT_EQ(t.st().tce[2], c2);
  t.tap(kUp);
  EXPECT_EQ(t.st().tce[2], c2 - 1);
}

TEST(LayerKeys, CutKeysStepTheShareAndBakeOnRelease) {
  Keys t;
  t.st().effect = 2;
  t.st().canstretch = 1;
  t.picture(t.back, 200, 100);
  t.edge_mode(t.back, 3);
  t.app.engine.create("splitrap", 0, 0);
  t.down(kLeft);
  t.frames(1);
  EXPECT_DOUBLE_EQ(t.st().ytscl, 0.99);
  EXPECT_DOUBLE_EQ(t.st().ih, 99);
  EXPECT_FALSE(t.app.engine.exists("splitrap"));  // removed by the step
  t.frames(300);
  EXPECT_EQ(t.st().ytscl, 0);
  EXPECT_EQ(t.st().ih, 0);
  t.up(kLeft);
  t.frames(1);
  // Released with the share at 0 but the other share at 1: a baker is made.
  engine::Component* baker = t.find("splitrap");
  ASSERT_NE(baker, nullptr);
  EXPECT_EQ(baker->x, 0);
  EXPECT_EQ(baker->y, 0);
  t.frames(2);
  t.hold(kRight, 300);
  EXPECT_EQ(t.st().ytscl, 1);
  EXPECT_EQ(t.st().ih, 100);
  EXPECT_EQ(t.st().xtscl, 1);

  // The right and left edges step the width's share.
  t.st().stretchy = 4;
  t.tap(kLeft);
  EXPECT_DOUBLE_EQ(t.st().xtscl, 0.99);
  EXPECT_DOUBLE_EQ(t.st().iw, 99);

  // In the size modes the keys only take the pause, and a release bakes nothing.
  t.app.engine.destroy_all("splitrap");
  t.frames(1);
  t.st().stretchy = 1;
  t.down(kLeft);
  t.frames(1);
  EXPECT_EQ(t.back->cansize, 0);
  EXPECT_DOUBLE_EQ(t.st().xtscl, 0.99);
  t.up(kLeft);
  t.frames(1);
  EXPECT_FALSE(t.app.engine.exists("splitrap"));
}

TEST(LayerKeys, SketchMovesThePositionedPictureOncePerTapThenEveryFrame) {
  for (double choice : {6.0, 7.0}) {
    Keys t;
    t.st().effect = 7;
    t.st().saveorload = 4;
    t.st().savechoice = choice;
    t.st().bfaoo = 1;  // whichever layer is edited
    Layer* moved = choice == 7 ? t.back : t.fore;
    Layer* still = choice == 7 ? t.fore : t.back;
    const double x0 = moved->x, y0 = moved->y, sx = still->x, sy = still->y;
    t.hold(kRight, 4);
    t.hold(kUp, 2);
    t.hold(kRight, 1);
    t.hold(kDown, 5);
    t.hold(kDown, 5);
    EXPECT_EQ(moved->x - x0, 6);
    EXPECT_EQ(moved->y - y0, 3);
    // Held on, it moves on the first frame and on every frame from the 31st.
    t.hold(kLeft, 35);
    EXPECT_EQ(moved->x - x0, 6 - 6 * 3);
    EXPECT_EQ(still->x, sx);
    EXPECT_EQ(still->y, sy);
  }
}

TEST(LayerKeys, ColorizerPaletteAndLevelRestartTheRendering) {
  Keys t;
  t.st().effect = 8;
  auto* c = t.app.engine.create_as<tools::colbnw>("colbnw", 0, 0);
  ASSERT_NE(c, nullptr);
  c->donz = 5;
  t.st().palrgb = 5;
  t.st().cent = 40;
  t.down(kUp);
  t.frames(1);
  EXPECT_EQ(t.st().palrgb, 0);
  EXPECT_EQ(c->wkg, 1);
  EXPECT_EQ(c->donz, 0);
  EXPECT_EQ(t.st().cent, 0);
  t.frames(29);
  EXPECT_EQ(t.st().palrgb, 0);  // a tap's length: one step
  t.frames(1);
  EXPECT_EQ(t.st().palrgb, 1);  // the 31st frame
  t.frames(9);
  EXPECT_EQ(t.st().palrgb, 1);  // then ten frames between palette steps
  t.frames(1);
  EXPECT_EQ(t.st().palrgb, 2);
  t.up(kUp);
  t.frames(10);
  t.st().palrgb = 0;
  t.tap(kDown);
  EXPECT_EQ(t.st().palrgb, 5);

  // The level moves on multiples of 15 and, held past the repeat delay,
  // restarts the rendering every frame, even at its end.
  t.st().trim = 255;
  t.down(kRight);
  for (int k = 1; k <= 33; ++k) {
    c->wkg = 0;
    t.frames(1);
    EXPECT_EQ(c->wkg, k == 1 || k >= 31 ? 1 : 0) << "frame " << k;
    EXPECT_EQ(t.st().trim, 255);
  }
  t.up(kRight);
  t.frames(1);
  t.st().trim = 30;
  t.hold(kLeft, 4);
  EXPECT_EQ(t.st().trim, 15);
  t.hold(kLeft, 4);
  EXPECT_EQ(t.st().trim, 0);
  t.st().bfaoo = 0;  // the layer the colorizer works on is no longer edited
  t.hold(kRight, 2);
  t.hold(kRight, 2);
  EXPECT_EQ(t.st().trim, 30);  // only the foreground stepped
}

TEST(LayerKeys, StampRowAndTheEffectsWithoutArrows) {
  Keys t;
  t.st().effect = 11;
  t.st().setsel = 4;
  t.tap(kRight);
  EXPECT_EQ(t.st().stamp, 1);
  t.tap(kLeft);
  EXPECT_EQ(t.st().stamp, 0);
  t.st().setsel = 1;
  t.tap(kRight);
  EXPECT_EQ(t.st().stamp, 0);

  for (double effect : {0.0, 5.0, 9.0, 10.0, 12.0}) {
    Keys k;
    k.st().effect = effect;
    k.st().bluron = k.st().cansat1 = k.st().canstretch = 1;
    k.st().stretchy = 0;
    k.back->canturn = 1;
    for (int code : {kLeft, kUp, kRight, kDown}) k.tap(code);
    EXPECT_EQ(k.back->x, 512) << effect;
    EXPECT_EQ(k.back->xscale, 1) << effect;
    EXPECT_EQ(k.back->alpha, 1) << effect;
    EXPECT_EQ(k.back->angle, 0) << effect;
    EXPECT_EQ(k.back->vBlur, 1000) << effect;
    EXPECT_EQ(k.st().sat1, 0) << effect;
  }
}
