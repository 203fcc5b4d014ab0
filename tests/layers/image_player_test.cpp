#include "layers/image_player.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/script.h"
#include "layers/layer.h"
#include "test_app.h"

using layers::image_player;
using layers::Layer;
using testing_app::TestApp;

namespace {

// Button centres, measured from the bar's x.
constexpr int kStop = 14, kPlay = 39, kStep = 61, kSlower = 87, kFaster = 116, kStat = 160;

// An 80 x 10 strip of 8 sub-images.
render::Picture strip8() { return render::Picture(render::Bitmap(80, 10), 8); }

struct Player : TestApp {
  image_player* bar;
  Layer* back;
  Layer* fore;
  Player() {
    start_work_room();
    bar = app.engine.find_as<image_player>("image_player");
    back = app.engine.find_as<Layer>("base_picture");
    fore = app.engine.find_as<Layer>("picture1");
    *back->display_picture = strip8();  // the background is edited (bfaoo 1)
    frames(1);
  }
  // A press at (dx, dy) from the bar's corner, held for `held` frames, then the pause passes.
  void press(int dx, int dy = 19, int held = 1, int wait = 5) {
    mouse(static_cast<int>(bar->x) + dx, static_cast<int>(bar->y) + dy);
    button(true);
    frames(held);
    button(false);
    frames(wait);
  }
};

}  // namespace

TEST(ImagePlayer, StartsHiddenAndShowsForTheEditedStrip) {
  TestApp plain;
  plain.start_work_room();
  auto* bar = plain.app.engine.find_as<image_player>("image_player");
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->visible);  // both layers hold one picture
  EXPECT_EQ(plain.st().imgmon, 0);
  EXPECT_EQ(bar->image_index, image_player::kStopped);

  struct Case {
    double lock, effect, saveorload;
    bool shown;
  } cases[] = {
      {0, 0, 0, true}, {1, 3, 0, false}, {1, 7, 0, true},  {0, 3, 1, false},
      {0, 7, 4, true}, {1, 7, 3, true},  {0, 8, 0, false}, {0, 2, 3, false},
  };
  for (const Case& c : cases) {
    Player t;
    t.st().lock = c.lock, t.st().effect = c.effect, t.st().saveorload = c.saveorload;
    t.frames(1);
    EXPECT_EQ(t.bar->visible, c.shown) << c.lock << " " << c.effect << " " << c.saveorload;
  }
}

TEST(ImagePlayer, CountsAndReportedLayer) {
  Player t;
  EXPECT_EQ(t.st().numimages2, 8);
  EXPECT_EQ(t.st().shownumimages2, 9);
  EXPECT_EQ(t.st().numimages1, 1);
  EXPECT_EQ(t.st().imgmon, 2);
  // Editing the single-picture foreground hides the bar; the report stays on the background.
  t.st().bfaoo = 0;
  t.frames(1);
  EXPECT_FALSE(t.bar->visible);
  EXPECT_EQ(t.st().imgmon, 2);
  *t.fore->display_picture = strip8();
  t.frames(1);
  EXPECT_TRUE(t.bar->visible);
  EXPECT_EQ(t.st().imgmon, 1);
}

TEST(ImagePlayer, StepsThroughEveryPositionAndBack) {
  Player t;
  t.press(kStep);
  EXPECT_EQ(t.st().play, 3);
  EXPECT_EQ(t.bar->image_index, image_player::kStepping);
  for (int k = 1; k <= 8; ++k) {
    t.press(kFaster, 19, 1, 0);  // Next
    EXPECT_EQ(t.bar->image_index, image_player::kNextPressed);
    t.frames(5);
    EXPECT_EQ(t.st().changeslide2, k);
    EXPECT_EQ(t.back->image_index, k % 8);  // position 8 shows sub-image 0
    EXPECT_EQ(t.bar->image_index, image_player::kStepping);
  }
  t.press(kFaster);  // no position past the count
  EXPECT_EQ(t.st().changeslide2, 8);
  t.press(kSlower);  // Previous
  EXPECT_EQ(t.st().changeslide2, 7);
  EXPECT_EQ(t.back->image_index, 7);
  EXPECT_EQ(t.bar->stopnshop, image_player::kPrevious);
  EXPECT_EQ(t.st().changeslide, 0);  // the other layer's position is its own
}

TEST(ImagePlayer, PressesRepeatTheLastStepEvenOffItsButton) {
  Player t;
  t.press(kStep);
  t.press(kFaster);  // Next: position 1, stopnshop 5
  t.st().changeslide2 = 0;
  t.press(kSlower);  // Previous at 0 hits nothing, but Next is repeated
  EXPECT_EQ(t.st().changeslide2, 1);
  EXPECT_EQ(t.bar->stopnshop, image_player::kNext);
  t.press(kPlay);  // Play after Slower: the speed step runs once more
  t.press(kSlower);
  EXPECT_NEAR(t.st().changespeed2, 0.99, 1e-9);
  t.press(kPlay);
  EXPECT_NEAR(t.st().changespeed2, 0.98, 1e-9);
  // The statistic switch takes the shared pause first: no stepping move with it.
  t.press(kStep);
  t.st().changeslide2 = 3;
  t.press(kFaster);
  EXPECT_EQ(t.st().changeslide2, 4);
  t.press(kStat);
  EXPECT_EQ(t.st().statoption2, 1);
  EXPECT_EQ(t.st().changeslide2, 4);
}

TEST(ImagePlayer, SpeedRunsFromOneToZeroInAHundredSlowerSteps) {
  Player t;
  t.press(kPlay);
  EXPECT_EQ(t.st().play, 2);
  EXPECT_EQ(t.back->image_speed, 1);
  // Held, a press is handled at once, again after the 30-frame delay, then every
  // 5 frames: 100 handled presses in 1 + 30 + 5 * 98 frames.
  t.press(kSlower, 19, 1 + 30 + 5 * 98, 0);
  EXPECT_NEAR(t.st().changespeed2, 0, 1e-9);
  EXPECT_EQ(t.st().imgspeed2, 0);
  t.press(kSlower, 19, 30);
  EXPECT_NEAR(t.st().changespeed2, 0, 1e-9);  // never below 0
  double shown = t.back->image_index;
  t.frames(10);
  EXPECT_EQ(t.back->image_index, shown);  // the layer stands
  t.press(kFaster, 19, 5 * 200, 0);
  EXPECT_NEAR(t.st().changespeed2, 1, 1e-9);  // and never above 1
  EXPECT_EQ(t.st().imgspeed2, 100);
  // Stop puts every layer on sub-image 0 and shows the stop face until the pause ends.
  t.press(kStop, 19, 1, 0);
  EXPECT_EQ(t.st().play, 0);
  EXPECT_EQ(t.bar->image_index, image_player::kStopPressed);
  t.frames(5);
  EXPECT_EQ(t.bar->image_index, image_player::kStopped);
  EXPECT_EQ(t.back->image_index, 0);
}

TEST(ImagePlayer, HeldStatisticSwitchFlipsAfterTheDelayThenEveryFiveFrames) {
  Player t;
  t.press(kStat, 19, 35, 0);  // handled at the first and the 31st frame only
  EXPECT_EQ(t.st().statoption2, 0);
  t.press(kStat, 19, 36, 0);  // ... and at the 36th
  EXPECT_EQ(t.st().statoption2, 1);
  t.press(kStat, 19, 6, 0);  // the pause from the last flip still runs for the first frames
  EXPECT_EQ(t.st().statoption2, 0);
}

TEST(ImagePlayer, EdgesOfTheBarHitNoButton) {
  struct Case {
    int dx, dy;
    bool stops;
  } cases[] = {{0, 19, false}, {kStop, 0, false}, {kStop, 38, false}, {1, 1, true}, {27, 37, true}};
  for (const Case& c : cases) {
    Player t;
    t.press(kPlay);
    t.press(c.dx, c.dy);
    EXPECT_EQ(t.st().play, c.stops ? 0 : 2) << c.dx << "," << c.dy;
  }
}

TEST(ImagePlayer, HiddenBarTakesNoPresses) {
  Player t;
  t.st().effect = 8;
  t.frames(1);
  ASSERT_FALSE(t.bar->visible);
  t.press(kPlay);
  EXPECT_EQ(t.st().play, 0);
  EXPECT_EQ(t.bar->clickit, 1);
}

TEST(ImagePlayer, ScriptedStepsSpeedEdgesAndVisibility) {
  TestApp t;
  std::ostringstream out;
  app::ScriptRunner r(t.app, t.dialogs, t.system, out);
  t.start();
  ASSERT_EQ(r.run_text("frames 30\nexpect room = alpharm1\n", t.workdir), 0) << out.str();
  *t.app.engine.find_as<Layer>("base_picture")->display_picture = strip8();
  t.frames(1);
  EXPECT_EQ(r.run_file(std::string(PICTAVINE_TEST_DIR) + "/scripts/staged/animation_player.script"), 0)
      << out.str();
}
