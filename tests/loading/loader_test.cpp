#include "loading/loader.h"

#include <gtest/gtest.h>

#include "layers/layer.h"
#include "test_app.h"

using layers::Layer;
using testing_app::TestApp;

namespace {

struct Buttons : TestApp {
  Layer* back;
  Layer* fore;
  Buttons() {
    start_work_room();
    back = app.engine.find_as<Layer>("base_picture");
    fore = app.engine.find_as<Layer>("picture1");
  }
  void over(const char* name) {
    engine::Component* c = find(name);
    mouse(static_cast<int>(c->x) + 16, static_cast<int>(c->y) + 16);
  }
  // A one-frame press on a button, then the pause passes.
  void press(const char* name, int wait = 6) {
    over(name);
    button(true);
    frames(1);
    button(false);
    frames(wait);
  }
  double frame_of(const char* name) { return find(name)->image_index; }
};

}  // namespace

TEST(LoadButton, StartsLoadingAndResetsOnlyThatLayersValues) {
  Buttons t;
  auto& s = t.st();
  s.bfaoo = 0;
  s.blured = 50, s.stretched = 140, s.blacknwhite1 = 1, s.sat1 = 0.4, s.rotarydegrees = -30;
  s.bnwon = 1, s.bluron = 1, s.cansat1 = 1;
  s.blured2 = 77, s.sat2 = 0.3;
  t.back->x = 300, t.back->y = 350;
  t.back->alpha = 0.4, t.back->vBlur = 300, t.back->angle = 30, t.back->xscale = 2, t.back->yscale = 0.5;
  t.fore->alpha = 0.5;

  t.press("loader", 0);
  EXPECT_EQ(s.saveorload, 2);
  EXPECT_EQ(s.bfaoo, 1);
  engine::Component* bar = t.find("camera");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->x, 0);
  EXPECT_EQ(bar->y, 32);
  // Reset: the shown values and the layer's placement values.
  EXPECT_EQ(s.blured, 0);
  EXPECT_EQ(s.stretched, 100);
  EXPECT_EQ(s.blacknwhite1, 0);
  EXPECT_EQ(s.sat1, 0);
  EXPECT_EQ(s.rotarydegrees, 0);
  EXPECT_EQ(t.back->alpha, 1);
  EXPECT_EQ(t.back->vBlur, 1000);
  EXPECT_EQ(t.back->angle, 0);
  EXPECT_EQ(t.back->xscale, 1);
  EXPECT_EQ(t.back->yscale, 1);
  // Kept: the position, the drawn shaders, the other layer.
  EXPECT_EQ(t.back->x, 300);
  EXPECT_EQ(t.back->y, 350);
  EXPECT_EQ(s.bnwon, 1);
  EXPECT_EQ(s.bluron, 1);
  EXPECT_EQ(s.cansat1, 1);
  EXPECT_EQ(s.blured2, 77);
  EXPECT_EQ(s.sat2, 0.3);
  EXPECT_EQ(t.fore->alpha, 0.5);
  EXPECT_EQ(t.frame_of("loader"), 1);
  EXPECT_EQ(t.frame_of("loader2"), 0);
}

TEST(LoadButton, HeldDownStartsThenCancelsAfterTheDelayAndRepeatsEveryFiveFrames) {
  Buttons t;
  t.over("loader2");
  t.button(true);
  std::vector<double> modes;
  for (int k = 0; k < 41; ++k) {
    t.frames(1);
    modes.push_back(t.st().saveorload);
    EXPECT_EQ(t.app.engine.exists("camera"), t.st().saveorload == 1) << k;
  }
  // Open on the first frame, cancelled on the 31st, open again 5 frames later.
  std::vector<double> expected(30, 1);
  expected.insert(expected.end(), 5, 0);
  expected.insert(expected.end(), 5, 1);
  expected.push_back(0);
  EXPECT_EQ(modes, expected);
  EXPECT_EQ(t.st().bfaoo, 0);
}

TEST(LoadButton, OtherLayersBarIsCancelledFirstThenOwnStarts) {
  Buttons t;
  t.press("loader");
  ASSERT_EQ(t.st().saveorload, 2);
  t.press("loader2");
  EXPECT_EQ(t.st().saveorload, 0);
  EXPECT_EQ(t.st().bfaoo, 1);  // the cancel chose nothing
  t.frames(6);                 // the removed bar is gone by now
  EXPECT_FALSE(t.app.engine.exists("camera"));
  t.press("loader2");
  EXPECT_EQ(t.st().saveorload, 1);
  EXPECT_EQ(t.st().bfaoo, 0);
  EXPECT_TRUE(t.app.engine.exists("camera"));
}

TEST(LoadButton, CancelsSaveModeAndTheSketchState) {
  for (double mode : {3.0, 4.0}) {
    Buttons t;
    t.st().saveorload = mode;
    t.st().effect = mode == 4 ? 7 : 0;
    if (mode == 3) t.app.engine.create("camera", 0, 33);
    t.st().savechoice = mode == 4 ? 6 : 1;
    t.press("loader");
    if (mode == 3) {
      EXPECT_EQ(t.st().saveorload, 0);
      EXPECT_FALSE(t.app.engine.exists("camera"));
    } else {
      // The sketch effect starts a load, remembering where it was.
      EXPECT_EQ(t.st().saveorload, 2);
      EXPECT_EQ(t.st().sc, 6);
      EXPECT_EQ(t.st().sol, 4);
      EXPECT_TRUE(t.app.engine.exists("camera"));
    }
  }
}

TEST(EditButtons, ChooseTheEditedLayerInEveryModeOncePerFiveFrames) {
  for (double mode : {0.0, 1.0, 2.0, 3.0, 4.0}) {
    Buttons t;
    t.st().saveorload = mode;
    t.press("editpic2", 0);
    EXPECT_EQ(t.st().bfaoo, 0) << mode;
    EXPECT_EQ(t.frame_of("editpic2"), 0);
    EXPECT_EQ(t.frame_of("editpic1"), 1);
    t.frames(5);
    // Held: one action, then the repeat delay, then again.
    t.st().bfaoo = 0;
    t.over("editpic1");
    t.button(true);
    t.frames(1);
    EXPECT_EQ(t.st().bfaoo, 1);
    t.st().bfaoo = 0;  // as if the touch strip had switched it meanwhile
    t.frames(29);
    EXPECT_EQ(t.st().bfaoo, 0);
    t.frames(1);
    EXPECT_EQ(t.st().bfaoo, 1);
    EXPECT_EQ(t.frame_of("editpic1"), 0);
    EXPECT_EQ(t.st().saveorload, mode);  // the mode is left alone
  }
}

TEST(Buttons, ShownFramesAndVisibility) {
  Buttons t;
  auto& s = t.st();
  // The load button keeps its frame in the modes it has no frame for.
  s.saveorload = 2;
  t.frames(1);
  EXPECT_EQ(t.frame_of("loader"), 1);
  EXPECT_EQ(t.frame_of("loader2"), 0);
  s.saveorload = 3;
  t.frames(1);
  EXPECT_EQ(t.frame_of("loader"), 1);
  s.saveorload = 1;
  t.frames(1);
  EXPECT_EQ(t.frame_of("loader"), 1);
  EXPECT_EQ(t.frame_of("loader2"), 1);
  s.saveorload = 0;
  t.frames(1);
  EXPECT_EQ(t.frame_of("loader"), 0);
  EXPECT_EQ(t.frame_of("loader2"), 0);

  struct Case {
    double lock, effect;
    bool before, after;  // shown before the frame, and after it
  } cases[] = {
      {1, 3, true, false},  // an export hides them
      {1, 7, true, true},   // except in the sketch effect, where they stay as they were
      {1, 7, false, false}, {0, 3, false, true}, {0, 8, true, false},  // the colorizer hides them
      {1, 8, true, false},
  };
  for (const Case& c : cases) {
    for (const char* name : {"loader", "loader2", "editpic1", "editpic2"}) t.find(name)->visible = c.before;
    s.lock = c.lock;
    s.effect = c.effect;
    t.frames(1);
    for (const char* name : {"loader", "loader2", "editpic1", "editpic2"})
      EXPECT_EQ(t.find(name)->visible, c.after) << name << " lock " << c.lock << " effect " << c.effect;
  }
}
