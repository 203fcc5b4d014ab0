/*
 * Drives the save-choice button in a running test app and checks the export rectangle worked out
 * from the two layers. Each test starts its own work room, sets the shared state or holds the
 * mouse over the button, and runs frames. It then reads the outcome from that state and the
 * button's own fields. Input takes effect as frames run, so the exact frame counts are part of
 * what is tested.
 */
#include "saving/choosesaves.h"

#include <gtest/gtest.h>

#include "layers/layer.h"
#include "saving/savepositioner.h"
#include "test_app.h"

using testing_app::TestApp;

namespace {

// The origin is (0, 0), so x and y give the top left corner and the box ends at x + w - 1, y + h -
// 1.
void place(engine::Component* layer, int w, int h, double x, double y) {
  *layer->own_picture() = render::Picture(render::Bitmap(w, h), 1, 0, 0);
  layer->x = x;
  layer->y = y;
}

}  // namespace

TEST(SavePositioner, RectangleCoversTheChosenBoxesOnePastTheLastPixel) {
  TestApp t;
  t.start_work_room();
  place(t.find("base_picture"), 100, 100, 10, 40);  // (10, 40)-(109, 139)
  place(t.find("picture1"), 200, 80, 50, 20);       // (50, 20)-(249, 99)
  // Mode 0 joins both boxes: left min(10, 50) = 10, top min(40, 20) = 20, right max(110, 250) =
  // 250, bottom max(140, 100) = 140. Modes 1 and 2 take base_picture or picture1 alone.
  struct Case {
    int mode;
    double l, tp, r, b;
  } cases[] = {{0, 10, 20, 250, 140}, {1, 10, 40, 110, 140}, {2, 50, 20, 250, 100}};
  for (const Case& c : cases) {
    saving::savepositioner(t.app, c.mode);
    EXPECT_EQ(t.st().xboarder, c.l) << c.mode;
    EXPECT_EQ(t.st().yboarder, c.tp);
    EXPECT_EQ(t.st().xfarboarder, c.r);
    EXPECT_EQ(t.st().yfarboarder, c.b);
  }
  // Outside save mode only the rectangle is set.
  EXPECT_EQ(t.st().lock, 0);
}

TEST(ChooseSaves, HoldingEntersSaveModeThenStepsAfterTheDelayAndEveryFiveFrames) {
  TestApp t;
  t.start_work_room();
  auto* b = t.app.engine.find_as<saving::choosesaves>("choosesaves");
  EXPECT_EQ(b->image_index, 2);
  t.mouse(static_cast<int>(b->x) + 16, static_cast<int>(b->y) + 16);
  t.button(true);
  t.frames(1);
  EXPECT_EQ(t.st().saveorload, 3);
  EXPECT_EQ(t.st().savechoice, 1);
  EXPECT_TRUE(t.app.engine.exists("camera"));
  EXPECT_EQ(t.find("camera")->y, 33);
  EXPECT_EQ(b->image_index, 3);
  t.frames(29);
  EXPECT_EQ(t.st().savechoice, 1);  // the first step waits for the repeat delay
  // Thirty held frames have run by now. Steps fall on frames 31, 36, 41 and 46, and the choice
  // wraps from 3 back to 1.
  std::vector<double> seen;
  for (int k = 0; k < 4; ++k) {
    t.frames(k == 0 ? 1 : 5);
    seen.push_back(t.st().savechoice);
  }
  EXPECT_EQ(seen, (std::vector<double>{2, 3, 1, 2}));
  EXPECT_EQ(b->flc, 0);
  EXPECT_EQ(b->image_index, 4);  // choice 2, just changed
  t.button(false);
  t.frames(5);
  EXPECT_EQ(b->flc, 1);
  EXPECT_EQ(b->image_index, 5);
}

TEST(ChooseSaves, SketchStepsItsOwnChoicesAndOnScreenSketchingMakesNoBar) {
  TestApp t;
  t.start_work_room();
  auto* b = t.app.engine.find_as<saving::choosesaves>("choosesaves");
  t.st().effect = 7;
  t.st().saveorload = 4;
  // Already in mode 4, the press itself steps, while a press that enters save mode only sets
  // choice 1. Choices here cycle through 5, 6 and 7.
  t.st().savechoice = 5;
  t.mouse(static_cast<int>(b->x) + 5, 5);
  t.button(true);
  t.frames(1);
  EXPECT_EQ(t.st().savechoice, 6);
  t.frames(30);
  EXPECT_EQ(t.st().savechoice, 7);
  t.frames(5);
  EXPECT_EQ(t.st().savechoice, 5);
  t.button(false);
  t.frames(5);
  // On-screen sketching: saveorload 0 within the sketch effect.
  t.st().saveorload = 0;
  // effect is still 7, so this press enters mode 3 without creating the camera.
  t.button(true);
  t.frames(1);
  EXPECT_EQ(t.st().saveorload, 3);
  EXPECT_EQ(t.st().savechoice, 1);
  EXPECT_FALSE(t.app.engine.exists("camera"));
}

TEST(ChooseSaves, HiddenDuringAnExportAndWithTheColorizer) {
  TestApp t;
  t.start_work_room();
  engine::Component* b = t.find("choosesaves");
  t.st().lock = 1;
  t.frames(1);
  EXPECT_FALSE(b->visible);
  t.st().effect = 7;
  t.frames(1);
  EXPECT_FALSE(b->visible);  // stays as it was: only lock 0 shows it again
  t.st().lock = 0;
  t.frames(1);
  EXPECT_TRUE(b->visible);
  // lock stays 0, so effect 8 alone must hide the button.
  t.st().effect = 8;
  t.frames(1);
  EXPECT_FALSE(b->visible);
}

TEST(ChooseSaves, ShownFrameTellsTheChoiceAndWhetherItJustChanged) {
  struct Case {
    double saveorload, savechoice, flc;
    double frame;
  } cases[] = {
      {0, 1, 0, 2}, {2, 3, 1, 2}, {3, 1, 1, 3}, {3, 1, 0, 8}, {3, 2, 1, 5}, {3, 2, 0, 4}, {3, 3, 1, 7},
      {3, 3, 0, 6}, {4, 5, 1, 3}, {4, 5, 0, 8}, {4, 6, 1, 5}, {4, 6, 0, 4}, {4, 7, 1, 7}, {4, 7, 0, 6},
  };
  // Modes 3 and 4 share frames: choice 5 looks like 1, 6 like 2 and 7 like 3. In modes 0 and 2 the
  // frame is 2 regardless of choice.
  for (const Case& c : cases) {
    TestApp t;
    t.start_work_room();
    auto* b = t.app.engine.find_as<saving::choosesaves>("choosesaves");
    t.st().saveorload = c.saveorload, t.st().savechoice = c.savechoice;
    b->flc = c.flc;
    t.frames(1);
    EXPECT_EQ(b->image_index, c.frame)
        << "saveorload " << c.saveorload << " savechoice " << c.savechoice << " flc " << c.flc;
  }
}
