#include "menu/menuselect.h"

#include <gtest/gtest.h>

#include "art/art.h"
#include "core/layout.h"
#include "layers/layer.h"
#include "menu/watcher.h"
#include "platform/keys.h"
#include "test_app.h"

using testing_app::TestApp;

namespace {

struct Menu : TestApp {
  menu::menuselect* m;
  layers::Layer* back;
  layers::Layer* fore;
  Menu() {
    start_work_room();
    m = app.engine.find_as<menu::menuselect>("menuselect");
    back = app.engine.find_as<layers::Layer>("base_picture");
    fore = app.engine.find_as<layers::Layer>("picture1");
  }
  // A press in a cell: 0 left arrow, 1 middle box, 2 right arrow; then the pause passes.
  void press(int cell, int wait = 11) {
    int px = static_cast<int>(m->x) + (cell == 0 ? 10 : cell == 1 ? 60 : 140);
    mouse(px, static_cast<int>(m->y) + 16);
    button(true);
    frames(1);
    button(false);
    frames(wait);
  }
  void go_to(int item) {
    while (st().effect < item) press(2);
    while (st().effect > item) press(0);
  }
};

}  // namespace

TEST(Menu, WalksZeroToTwelveAndBackWithoutWrap) {
  Menu t;
  EXPECT_EQ(t.m->image_index, 0);
  t.press(0);  // left at 0 does nothing
  EXPECT_EQ(t.st().effect, 0);
  for (int k = 1; k <= 12; ++k) {
    t.press(2, 0);
    EXPECT_EQ(t.st().effect, k);
    EXPECT_EQ(t.m->image_index, 3);  // the right arrow just pressed
    EXPECT_EQ(t.m->can_effect, 0);
    t.frames(5);
    EXPECT_EQ(t.m->image_index, k == 12 ? 7 : 1) << k;
    EXPECT_EQ(t.m->can_effect, 1);
  }
  t.press(2);
  EXPECT_EQ(t.st().effect, 12);
  for (int k = 11; k >= 0; --k) {
    t.press(0, 0);
    EXPECT_EQ(t.st().effect, k);
    EXPECT_EQ(t.m->image_index, k == 0 ? 0 : 4);
    t.frames(11);
  }
  // The left step onto 0 opened the effect-number entry.
  EXPECT_EQ(t.st().selecteffect, 1);
  EXPECT_TRUE(t.app.engine.exists("nummon"));
}

TEST(Menu, GuardSwallowsPressesWithinThePause) {
  Menu t;
  t.press(2, 0);
  t.press(2, 0);  // one frame later: swallowed
  EXPECT_EQ(t.st().effect, 1);
  t.frames(2);
  t.press(2, 0);  // the fifth frame after the step: still within the pause
  EXPECT_EQ(t.st().effect, 1);
  t.frames(5);
  t.press(2, 0);
  EXPECT_EQ(t.st().effect, 2);
  // A middle-box press during the pause still marks the middle box.
  t.press(1, 0);
  EXPECT_EQ(t.m->mousxy, 1);
  EXPECT_EQ(t.st().canstretch, 0);
}

TEST(Menu, EachItemSwitchesOnAndOffForEachLayer) {
  struct Case {
    int item;
    double core::AppState::*back;
    double core::AppState::*fore;
  } cases[] = {{1, &core::AppState::canblur, &core::AppState::canblur2},
               {3, &core::AppState::canalpha, &core::AppState::canalpha2},
               {5, &core::AppState::blacknwhite1, &core::AppState::blacknwhite2},
               {6, &core::AppState::cansat1, &core::AppState::cansat2}};
  for (const Case& c : cases)
    for (double bfaoo : {1.0, 0.0}) {
      Menu t;
      t.st().bfaoo = bfaoo;
      t.go_to(c.item);
      double core::AppState::*own = bfaoo == 1 ? c.back : c.fore;
      double core::AppState::*other = bfaoo == 1 ? c.fore : c.back;
      t.press(1);
      EXPECT_EQ(t.st().*own, 1) << c.item << " bfaoo " << bfaoo;
      EXPECT_EQ(t.st().*other, 0);
      EXPECT_EQ(t.m->image_index, 2);
      t.press(1);
      EXPECT_EQ(t.st().*own, 0) << c.item;
      EXPECT_EQ(t.m->image_index, 1);
    }
  // Rotation lives on the layers.
  Menu t;
  t.go_to(4);
  t.press(1);
  EXPECT_EQ(t.back->turn, 1);
  EXPECT_EQ(t.back->canturn, 1);
  EXPECT_EQ(t.fore->turn, 0);
  t.press(1);
  EXPECT_EQ(t.back->turn, 0);
  t.st().bfaoo = 0;
  t.press(1);
  EXPECT_EQ(t.fore->turn, 1);
  EXPECT_EQ(t.fore->canturn, 1);
  EXPECT_EQ(t.back->turn, 0);
  t.press(1);
  EXPECT_EQ(t.fore->turn, 0);
}

TEST(Menu, SteppingLeavesBlurAndGreyDrawnButEndsHue) {
  Menu t;
  t.go_to(1);
  t.press(1);
  EXPECT_EQ(t.st().bluron, 1);
  t.go_to(5);
  t.press(1);
  t.go_to(6);
  t.press(1);
  EXPECT_EQ(t.st().cansat1, 1);
  t.press(2);  // to 7
  EXPECT_EQ(t.st().canblur, 0);
  EXPECT_EQ(t.st().bluron, 1);
  EXPECT_EQ(t.st().blacknwhite1, 1);
  EXPECT_EQ(t.st().bnwon, 1);
  EXPECT_EQ(t.st().cansat1, 0);
  EXPECT_EQ(t.st().saveorload, 4);
  EXPECT_EQ(t.st().savechoice, 5);
  // With greyscale left on, a step to an item whose flag is off keeps the arrow frame.
  t.press(2, 0);
  EXPECT_EQ(t.st().effect, 8);
  t.frames(6);
  EXPECT_EQ(t.m->image_index, 3);
  EXPECT_EQ(t.st().instruct, "B&W~Color");
}

TEST(Menu, ForegroundGreyOffWhileABarIsOpen) {
  Menu t;
  t.st().bfaoo = 0;
  t.go_to(5);
  t.press(1);
  EXPECT_EQ(t.st().bnwon2, 1);
  t.st().saveorload = 1;
  t.press(1, 0);
  EXPECT_EQ(t.st().blacknwhite2, 0);
  EXPECT_EQ(t.st().bnwon2, 1);    // still drawn grey
  EXPECT_EQ(t.m->can_effect, 1);  // the guard stays open
  t.press(1, 0);
  EXPECT_EQ(t.st().blacknwhite2, 1);  // the next press switches it on again
}

TEST(Menu, StretchCounterIsSharedByBothLayers) {
  Menu t;
  t.go_to(2);
  for (int k = 0; k < 4; ++k) t.press(1);
  EXPECT_EQ(t.st().stretchy, 3);
  EXPECT_EQ(t.st().canstretch, 1);
  render::PixelBox b = t.back->bbox();
  EXPECT_EQ(t.st().tpos[2], b.right);
  EXPECT_EQ(t.st().tce[4], b.right);
  EXPECT_EQ(t.st().tce[5], b.bottom);
  t.st().bfaoo = 0;
  t.press(1);
  EXPECT_EQ(t.st().stretchy, 4);  // from Top to Right, on the foreground now
  EXPECT_EQ(t.st().canstretch, 0);
  EXPECT_EQ(t.st().canstretch2, 1);
  EXPECT_EQ(t.st().tpos[0], t.fore->bbox().left);
  t.press(1);
  t.press(1);
  EXPECT_EQ(t.st().stretchy, 6);
  t.press(1);  // the eighth press ends
  EXPECT_EQ(t.st().stretchy, -1);
  EXPECT_EQ(t.st().canstretch2, 0);
}

TEST(Menu, ExitKeys) {
  {
    Menu t;
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, keys::kBackspace, 0, 0, {}});
    t.frames(1);
    EXPECT_FALSE(t.app.engine.ended());
    t.frames(1);
    EXPECT_FALSE(t.app.engine.ended());
    t.frames(1);
    EXPECT_TRUE(t.app.engine.ended());
  }
  {
    Menu t;
    t.st().saveorload = 1;
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, keys::kEscape, 0, 0, {}});
    t.frames(5);
    EXPECT_FALSE(t.app.engine.ended());
    t.st().saveorload = 0;
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyUp, keys::kEscape, 0, 0, {}});
    t.app.engine.input().queue_later({platform::InputEvent::Kind::KeyDown, keys::kEscape, 0, 0, {}});
    t.frames(4);
    EXPECT_TRUE(t.app.engine.ended());
  }
}

TEST(Menu, HomepageOpensOnceWithinItsWait) {
  Menu t;
  t.go_to(12);
  t.press(1, 0);
  EXPECT_EQ(t.system.opened.size(), 1u);
  EXPECT_EQ(t.system.opened[0], t.app.settings.homepage);
  EXPECT_EQ(t.st().instruct, "connecting");
  t.frames(10);
  t.press(1, 10);
  EXPECT_EQ(t.system.opened.size(), 1u);
  t.frames(12);
  EXPECT_EQ(t.st().infoman, 0);
  t.press(1, 0);
  EXPECT_EQ(t.system.opened.size(), 2u);
}

TEST(Menu, PagesHideTheLayersAndTheManualScrolls) {
  Menu t;
  t.go_to(9);
  t.press(1);
  EXPECT_EQ(t.st().lock2, 1);
  EXPECT_FALSE(t.back->visible);
  auto* w = t.find("watcher");
  EXPECT_EQ(w->depth, 10);
  t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, keys::kDown, 0, 0, {}});
  t.frames(450);
  EXPECT_EQ(w->y, -1200);
  t.app.engine.input().queue({platform::InputEvent::Kind::KeyUp, keys::kDown, 0, 0, {}});
  t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, keys::kUp, 0, 0, {}});
  t.frames(450);
  EXPECT_EQ(w->y, 0);
  t.app.engine.input().queue({platform::InputEvent::Kind::KeyUp, keys::kUp, 0, 0, {}});
  t.press(1);
  EXPECT_EQ(t.st().infoman, 0);
  EXPECT_TRUE(t.back->visible);
  t.press(2);
  EXPECT_EQ(w->depth, -10);
}

TEST(Menu, OnScreenSketchingResizesTheWindowAndStretchesTheBar) {
  Menu t;
  t.go_to(7);
  EXPECT_EQ(t.st().saveorload, 4);
  t.press(1);
  EXPECT_EQ(t.st().candraw, 1);
  EXPECT_EQ(t.st().lock2, 1);
  EXPECT_EQ(t.st().saveorload, 0);
  EXPECT_EQ(t.window.size(), (platform::Size{1024, 192}));
  EXPECT_EQ(t.m->i, 4);
  // The frame is drawn as a strip showing the whole room: the bar, stretched 4 times,
  // comes out 34 rows high (128 of the room's 720 rows in 192), not cropped to 192 rows.
  t.frames(1);
  const render::Bitmap& strip = t.app.engine.renderer().screen();
  ASSERT_EQ(strip.width(), 1024);
  ASSERT_EQ(strip.height(), 192);
  EXPECT_EQ(render::colour_from_rgba(strip.get(1021, 20)), art::kBar);
  EXPECT_EQ(render::colour_from_rgba(strip.get(1021, 34)), core::kRoomBackground);
  for (const char* n :
       {"menuselect", "loader", "object11", "object16", "image_player", "base_picture", "picture1"})
    EXPECT_EQ(t.find(n)->yscale, 4) << n;
  EXPECT_EQ(t.find("loader2")->yscale, 1);  // not on the list
  // The menu is now 128 pixels high: a press below y+32 repeats the last middle-box action.
  t.mouse(static_cast<int>(t.m->x) + 10, 100);
  t.button(true);
  t.frames(1);
  t.button(false);
  t.frames(11);
  EXPECT_EQ(t.st().candraw, 0);
  EXPECT_EQ(t.st().saveorload, 4);
  EXPECT_EQ(t.st().savechoice, 5);
  EXPECT_EQ(t.window.size(), (platform::Size{1024, 720}));
  EXPECT_EQ(t.find("base_picture")->yscale, 1);
  // A step while sketching on screen also brings the window back.
  t.press(1);
  EXPECT_EQ(t.window.size().h, 192);
  t.press(2);
  EXPECT_EQ(t.window.size().h, 720);
  EXPECT_EQ(t.m->yscale, 1);
}

TEST(Menu, ColorizerMovesTheOriginAndStartsTheColorizer) {
  Menu t;
  t.go_to(8);
  EXPECT_EQ(t.st().instruct, "B&W~Color");
  t.press(1, 0);
  EXPECT_EQ(t.st().graytocol1, 1);
  EXPECT_EQ(t.st().lock2, 1);
  EXPECT_EQ(t.m->image_index, 2);
  EXPECT_EQ(t.st().instruct, "Loading...");
  EXPECT_EQ(t.m->offx, 300);
  EXPECT_EQ(t.back->xorigin(), 0);
  t.frames(1);
  EXPECT_TRUE(t.app.engine.exists("colbnw"));
  t.frames(10);
  EXPECT_EQ(t.m->image_index, 11);
  t.press(1);
  EXPECT_EQ(t.st().graytocol1, 0);
  EXPECT_FALSE(t.app.engine.exists("colbnw"));
  EXPECT_EQ(t.back->xorigin(), 300);
  EXPECT_EQ(t.st().instruct, "B&W~Color");
  // Stepping away while it runs also puts the origin back.
  t.press(1);
  t.press(0);
  EXPECT_EQ(t.back->xorigin(), 300);
  EXPECT_EQ(t.st().lock2, 0);
  EXPECT_EQ(t.st().graytocol1, 0);
}

TEST(Menu, SettingsPageStampAndEnter) {
  Menu t;
  t.go_to(11);
  t.press(1);
  EXPECT_EQ(t.st().infoman, 1);
  EXPECT_EQ(t.st().lock2, 1);
  EXPECT_TRUE(t.app.engine.exists("nummon"));
  EXPECT_EQ(t.st().instruct.rfind("Set draw screen window box size-#", 0), 0u);
  // Row 4: holding Enter flips the stamp every 10 frames.
  t.st().setsel = 4;
  t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, keys::kEnter, 0, 0, {}});
  t.frames(1);
  EXPECT_EQ(t.st().stamp, 1);
  EXPECT_TRUE(t.app.engine.clear_screen());  // always cleared on the settings page
  t.frames(10);
  EXPECT_EQ(t.st().stamp, 0);
  t.frames(10);
  EXPECT_EQ(t.st().stamp, 1);
  t.app.engine.input().queue({platform::InputEvent::Kind::KeyUp, keys::kEnter, 0, 0, {}});
  t.frames(11);
  t.press(1);  // close
  EXPECT_EQ(t.st().infoman, 0);
  EXPECT_FALSE(t.app.engine.exists("nummon"));
  t.press(0);
  EXPECT_FALSE(t.app.engine.clear_screen());  // the stamp leaves prints outside the settings page
}

TEST(Menu, SpaceOpensThePickerInTheSketchEffect) {
  Menu t;
  t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, keys::kSpace, 0, 0, {}});
  t.frames(1);
  EXPECT_FALSE(t.app.engine.exists("curser_obj"));
  t.app.engine.input().queue({platform::InputEvent::Kind::KeyUp, keys::kSpace, 0, 0, {}});
  t.go_to(7);
  t.mouse(400, 300);
  t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, keys::kSpace, 0, 0, {}});
  t.frames(1);
  EXPECT_EQ(t.st().curse, 3);
  // Made at the menu, the picker is at the pointer by the end of the same frame.
  EXPECT_EQ(t.find("curser_obj")->x, 400);
  EXPECT_EQ(t.find("curser_obj")->y, 300);
  EXPECT_EQ(t.find("colorchart")->y, 32);
}

TEST(Menu, GreyscalePausesTenFramesAndTheOtherItemsFive) {
  struct Case {
    int item;
    double bfaoo;
    int pause;
  } cases[] = {{1, 1, 5}, {1, 0, 5}, {3, 1, 5}, {4, 0, 5}, {5, 1, 10}, {5, 0, 10}, {6, 1, 5}, {10, 1, 5}};
  for (const Case& c : cases) {
    Menu t;
    t.st().bfaoo = c.bfaoo;
    t.go_to(c.item);
    for (const char* press : {"on", "off"}) {
      t.press(1, 0);
      t.frames(c.pause - 1);
      EXPECT_EQ(t.m->can_effect, 0) << "item " << c.item << " bfaoo " << c.bfaoo << " " << press;
      t.frames(1);
      EXPECT_EQ(t.m->can_effect, 1) << "item " << c.item << " bfaoo " << c.bfaoo << " " << press;
    }
  }
}

TEST(Menu, AStepClosesAnOpenLoadOrSaveBar) {
  struct Case {
    const char* button;
    double mode;  // saveorload while the bar is open
  } cases[] = {{"loader", 2}, {"loader2", 1}, {"choosesaves", 3}};
  for (const Case& c : cases)
    for (int arrow : {0, 2}) {
      Menu t;
      t.go_to(3);
      engine::Component* b = t.find(c.button);
      t.mouse(static_cast<int>(b->x) + 16, static_cast<int>(b->y) + 16);
      t.button(true);
      t.frames(1);
      t.button(false);
      t.frames(6);
      ASSERT_TRUE(t.app.engine.exists("camera")) << c.button;
      ASSERT_EQ(t.st().saveorload, c.mode) << c.button;
      t.press(arrow, 0);
      EXPECT_EQ(t.st().effect, arrow == 0 ? 2 : 4);
      EXPECT_FALSE(t.app.engine.exists("camera")) << c.button << " arrow " << arrow;
      EXPECT_EQ(t.st().saveorload, 0) << c.button << " arrow " << arrow;
      EXPECT_EQ(t.st().savechoice, 0) << c.button << " arrow " << arrow;
    }
}

// Leaving the sketch item while picking a pen colour stops the picking, so the
// chart goes and the next items are not covered; a sheet leaves the menu on the bar.
TEST(Menu, LeavingTheSketchItemStopsPickingAndTheMenuStaysOnTheBar) {
  Menu t;
  t.go_to(7);
  t.mouse(400, 300);
  t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, keys::kSpace, 0, 0, {}});
  t.frames(1);
  t.app.engine.input().queue({platform::InputEvent::Kind::KeyUp, keys::kSpace, 0, 0, {}});
  t.frames(10);
  ASSERT_EQ(t.st().curse, 3);
  ASSERT_TRUE(t.app.engine.exists("colorchart"));
  t.press(2);
  EXPECT_EQ(t.st().effect, 8);
  EXPECT_EQ(t.st().curse, 0);
  EXPECT_FALSE(t.app.engine.exists("colorchart"));

  t.go_to(7);
  ASSERT_NE(t.app.engine.create("drawingsheet", 0, 0), nullptr);
  t.st().lock2 = 0;
  t.frames(1);
  EXPECT_EQ(t.m->depth, core::depth::kBarButtons);
  const double backdrop = t.find("object11")->depth;
  EXPECT_LT(t.m->depth, backdrop);  // drawn after the bar's backdrop, so it shows
}
