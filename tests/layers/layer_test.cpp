#include "layers/layer.h"

#include <gtest/gtest.h>

#include "test_app.h"

using layers::Layer;
using testing_app::TestApp;

namespace {

struct Work : TestApp {
  Layer* back;
  Layer* fore;
  Work() {
    start_work_room();
    back = app.engine.find_as<Layer>("base_picture");
    fore = app.engine.find_as<Layer>("picture1");
    // Keep the two apart so a press lands on one of them only.
    back->x = 300, back->y = 400;
    fore->x = 800, fore->y = 400;
    frames(1);
  }
};

}  // namespace

TEST(LayerDrag, ArmsOneFrameAfterPressAndKeepsGrabOffset) {
  Work w;
  w.mouse(310, 420);
  w.button(true);
  w.frames(1);  // the press: offset stored, arming timer set
  EXPECT_EQ(w.st().p1mx, 10);
  EXPECT_EQ(w.st().p1my, 20);
  EXPECT_EQ(w.back->drag, 0);
  EXPECT_EQ(w.back->timer(7), 1);
  w.mouse(350, 450);
  w.frames(1);  // armed at the start of this frame, so it moves already
  EXPECT_EQ(w.back->drag, 1);
  EXPECT_EQ(w.back->x, 340);
  EXPECT_EQ(w.back->y, 430);
  EXPECT_EQ(w.st().shdg, 1);
  engine::Component* menu = w.find("menuselect");
  EXPECT_EQ(menu->image_index, 12);
  EXPECT_EQ(menu->timer(0), 2);
  w.button(false);
  w.frames(1);
  EXPECT_EQ(w.back->drag, 0);  // released over the layer
  EXPECT_EQ(w.fore->x, 800);   // the other layer never moved
}

TEST(LayerDrag, ConditionsTable) {
  struct Case {
    double effect, bfaoo, saveorload;
    bool back_moves, fore_moves;
  } cases[] = {
      {0, 1, 0, true, false},                            // nothing chosen: the edited layer drags
      {3, 0, 0, false, true},  {2, 1, 3, false, false},  // save mode
      {8, 1, 0, false, true},                            // colorizer: the other layer drags
      {8, 0, 0, true, false},  {7, 1, 4, false, false},  // sketch: keys only
      {9, 1, 0, false, false},
  };
  for (const Case& c : cases) {
    for (bool background : {true, false}) {
      Work w;
      w.st().effect = c.effect;
      w.st().bfaoo = c.bfaoo;
      w.st().saveorload = c.saveorload;
      Layer* l = background ? w.back : w.fore;
      // Armed as after an earlier press, whatever armed it.
      l->drag = 1;
      double x0 = l->x;
      w.mouse(static_cast<int>(l->x) + 5, static_cast<int>(l->y) + 5);
      w.button(true);
      w.frames(1);
      w.mouse(static_cast<int>(x0) + 25, static_cast<int>(l->y) + 5);
      w.frames(1);
      bool moved = l->x != x0;
      EXPECT_EQ(moved, background ? c.back_moves : c.fore_moves)
          << "effect " << c.effect << " bfaoo " << c.bfaoo << (background ? " back" : " fore");
    }
  }
}

TEST(LayerDrag, NoDragAboveTheBarAndReleaseOutsideStaysArmed) {
  Work w;
  w.back->y = 40;  // reaches up under the bar
  w.frames(1);
  w.mouse(300, 30);
  w.button(true);
  w.frames(2);
  EXPECT_EQ(w.back->timer(7), -1);  // the press above y 32 did not arm
  EXPECT_EQ(w.back->drag, 0);
  w.button(false);
  w.frames(1);

  w.back->y = 400;
  w.mouse(320, 410);
  w.button(true);
  w.frames(2);
  EXPECT_EQ(w.back->drag, 1);
  w.mouse(20, 700);  // off the layer
  w.frames(1);
  w.button(false);
  w.frames(1);
  EXPECT_EQ(w.back->drag, 1);  // a release elsewhere leaves it armed
  double x_before = w.back->x;
  // A button pressed elsewhere and held into the box moves it with the old offset.
  w.button(true);
  w.frames(1);
  w.mouse(300, 500);
  w.frames(1);
  EXPECT_EQ(w.back->x, 300 - w.st().p1mx);
  EXPECT_NE(w.back->x, x_before);
}

TEST(LayerRelativeScaling, ScalesByYWithinLimitsAndHoldsTheOther) {
  Work w;
  w.st().sclon = 1;
  struct Case {
    double y, scale;
  } cases[] = {{400, 0.92}, {100, 0.3}, {700, 1.5}};
  for (const Case& c : cases) {
    w.back->y = c.y;
    w.frames(1);
    EXPECT_NEAR(w.back->xscale, c.scale, 1e-9) << c.y;
    EXPECT_NEAR(w.back->yscale, c.scale, 1e-9);
    EXPECT_NEAR(w.back->tsk1, c.scale, 1e-9);
  }
  // The layer that is not scaled goes to its held scales.
  w.fore->xscale = 2;
  w.st().holdp2sx = 1.25;
  w.frames(1);
  EXPECT_EQ(w.fore->xscale, 1.25);
  // Switching the edited layer: the previously scaled one returns at once.
  w.st().holdp1sx = w.st().holdp1sy = 1;
  w.st().bfaoo = 0;
  w.frames(1);
  EXPECT_EQ(w.back->xscale, 1);
  EXPECT_NEAR(w.fore->xscale, 0.0023 * 400, 1e-9);
  // Minimum above maximum: the minimum wins.
  w.st().minscl = 2, w.st().maxscl = 1;
  w.frames(1);
  EXPECT_EQ(w.fore->xscale, 2);
  // Following the other picture: the sum of both layers' y.
  w.st().minscl = 0.1, w.st().maxscl = 5, w.st().toscl = 1;
  w.frames(1);
  EXPECT_NEAR(w.fore->xscale, 0.0023 * (w.back->y + w.fore->y), 1e-9);
}

TEST(LayerFrame, VisibilityDepthAndAnimation) {
  Work w;
  EXPECT_EQ(w.back->depth, 10);
  EXPECT_EQ(w.fore->depth, 0);
  w.st().lock2 = 1;
  w.frames(1);
  EXPECT_FALSE(w.back->visible);
  EXPECT_FALSE(w.fore->visible);
  w.st().lock2 = 0;
  w.st().effect = 7;
  w.st().savechoice = 7;
  w.frames(1);
  EXPECT_TRUE(w.back->visible);
  EXPECT_EQ(w.back->depth, -10);
  EXPECT_EQ(w.fore->depth, 0);
  w.st().savechoice = 6;
  w.frames(1);
  EXPECT_EQ(w.back->depth, 10);
  EXPECT_EQ(w.fore->depth, -10);

  // A strip of 8 frames: stepping position 8 shows sub-image 0; playing uses the speed.
  w.st().effect = 0;
  *w.back->display_picture = render::Picture(render::Bitmap(80, 10), 8, 5, 5);
  w.st().play = 3;
  w.st().changeslide2 = 8;
  w.frames(1);
  EXPECT_EQ(w.back->image_index, 0);
  w.st().changeslide2 = 3;
  w.frames(1);
  EXPECT_EQ(w.back->image_index, 3);
  w.st().play = 2;
  w.st().changespeed2 = 0.5;
  w.frames(2);
  EXPECT_DOUBLE_EQ(w.back->image_index, 4);
  w.st().bfaoo = 0;  // no longer edited: keeps playing as it was
  w.frames(2);
  EXPECT_DOUBLE_EQ(w.back->image_index, 5);
  w.st().play = 0;
  w.frames(1);
  EXPECT_EQ(w.back->image_index, 0);
  EXPECT_EQ(w.back->image_speed, 0);
}

TEST(LayerFrame, SketchOffsets) {
  Work w;
  w.st().effect = 7;
  w.st().savechoice = 7;  // the background is positioned over the foreground
  w.back->x = 300.4, w.back->y = 400;
  w.fore->x = 800, w.fore->y = 420;
  w.frames(1);
  double bl = 300.4 - 300, bt = 400 - 200, fl = 800 - 100, ft = 420 - 100;
  EXPECT_EQ(w.st().wabtx7, std::round(bl - fl));
  EXPECT_EQ(w.st().wabty7, std::round(bt - ft));
  EXPECT_EQ(w.st().wabtx, std::round(fl) - 1);  // the foreground's own corner
  EXPECT_EQ(w.st().wabty, std::round(ft) - 1);
  w.st().savechoice = 5;
  w.frames(1);
  EXPECT_EQ(w.st().wabtx, 0);
  EXPECT_EQ(w.st().wabty, 0);
}
