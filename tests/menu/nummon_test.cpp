#include "menu/nummon.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/script.h"
#include "platform/keys.h"
#include "test_app.h"

using menu::nummon;
using testing_app::TestApp;
using Kind = platform::InputEvent::Kind;

namespace {

using keys::kEnter;

struct Entry : TestApp {
  Entry() { start_work_room(); }
  void click(int x, int y, int wait = 8) {
    mouse(x, y);
    button(true);
    frames(1);
    button(false);
    frames(wait);
  }
  // The menu's arrows and middle box.
  void right() { click(334, 16); }
  void left() { click(194, 16); }
  void middle() { click(264, 16); }
  // Item 0's entry opens on a left step onto 0.
  void open_find() {
    right();
    left();
  }
  void open_settings() {
    while (st().effect < 11) right();
    middle();
  }
  // Characters typed as the keyboard delivers them: keys held for a frame, the text buffered.
  void type(const std::string& text) {
    engine::Input& in = app.engine.input();
    for (char c : text) in.queue({Kind::KeyDown, c >= 'a' && c <= 'z' ? c - 32 : c, 0, 0, {}});
    in.queue({Kind::Text, 0, 0, 0, text});
    frames(1);
    for (char c : text) in.queue({Kind::KeyUp, c >= 'a' && c <= 'z' ? c - 32 : c, 0, 0, {}});
    frames(1);
  }
  void enter() {
    app.engine.input().queue({Kind::KeyDown, kEnter, 0, 0, {}});
    frames(1);
    app.engine.input().queue({Kind::KeyUp, kEnter, 0, 0, {}});
    frames(1);
  }
  nummon* entry() { return app.engine.find_as<nummon>("nummon"); }
};

}  // namespace

TEST(NumberEntry, JumpsOnlyOnAnExactItemNumber) {
  struct Case {
    std::vector<std::string> typed;  // one string a frame
    const char* shown;
    double effect;
  } cases[] = {
      {{"1", "2"}, "12", 12}, {{"13"}, "13", 0}, {{"0", "7"}, "07", 0}, {{"a", "7"}, "7", 7},
      {{"x"}, "", 0},         {{"0"}, "0", 0},   {{"9"}, "9", 9},       {{"1", "2", "-"}, "12", 12},
  };
  for (const Case& c : cases) {
    Entry t;
    t.open_find();
    ASSERT_NE(t.entry(), nullptr);
    EXPECT_EQ(t.st().didgomiter, "Find");
    EXPECT_EQ(t.entry()->chex, 0);
    for (const std::string& s : c.typed) t.type(s);
    EXPECT_EQ(t.entry()->chex, 1);
    EXPECT_EQ(t.st().didgomiter, c.shown) << c.shown;
    t.enter();
    EXPECT_EQ(t.st().effect, c.effect) << c.shown;
    EXPECT_EQ(t.entry(), nullptr);
    EXPECT_EQ(t.st().selecteffect, 0);
    // A jump clears the typing, so nothing of it is left for the next entry.
    EXPECT_EQ(t.app.engine.input().typed_text(), "");
  }
}

TEST(NumberEntry, LeavingItemZeroAppliesNothing) {
  Entry t;
  t.open_find();
  t.type("5");
  t.right();  // the step removes the entry after effect has become 1
  EXPECT_EQ(t.st().effect, 1);
  EXPECT_EQ(t.entry(), nullptr);
}

TEST(NumberEntry, SettingsTakeWidthThenHeight) {
  Entry t;
  t.open_settings();
  ASSERT_NE(t.entry(), nullptr);
  EXPECT_EQ(t.st().didgomiter, "Enter window width-");
  t.type("800");
  EXPECT_EQ(t.st().didgomiter, "Enter window width- 800");
  t.enter();
  EXPECT_EQ(t.st().adjw, 800);
  EXPECT_EQ(t.st().setsel, 2);
  // The height entry sits one line lower and starts untouched.
  ASSERT_NE(t.entry(), nullptr);
  EXPECT_EQ(t.entry()->y, 15);
  EXPECT_EQ(t.entry()->chex, 0);
  EXPECT_EQ(t.st().didgomiter, "Enter window height-");
  t.type("300");
  EXPECT_EQ(t.st().didgomiter, "Enter window height- 300");
  t.enter();
  EXPECT_EQ(t.st().adjy, 492);
  EXPECT_EQ(t.st().setsel, 3);
  EXPECT_EQ(t.entry(), nullptr);
  EXPECT_EQ(t.st().adjw, 800);
}

TEST(NumberEntry, SettingsTextsAndDefaults) {
  struct Case {
    const char* width;
    const char* height;
    double adjw, adjy;
  } cases[] = {
      {"", "", 600, 592},           // nothing typed: the defaults
      {"abc", "", 600, 592},        // no digit
      {"a7", "x9", 600, 592},       // digits, but not a number: as if nothing were typed
      {"800px", "300 ", 800, 492},  // the number a text starts with
      {"-20", "+8", -20, 200},      // no range check
      {"12.5", "0.5", 12.5, 192.5},
  };
  for (const Case& c : cases) {
    Entry t;
    t.open_settings();
    t.st().adjw = t.st().adjy = 1;  // so a default stored shows
    if (*c.width) t.type(c.width);
    t.enter();
    if (*c.height) t.type(c.height);
    t.enter();
    EXPECT_EQ(t.st().adjw, c.adjw) << c.width;
    EXPECT_EQ(t.st().adjy, c.adjy) << c.height;
    EXPECT_EQ(t.st().setsel, 3);
  }
}

TEST(NumberEntry, ClosingTheSettingsPageStoresNothing) {
  Entry t;
  t.open_settings();
  t.type("800");
  t.middle();  // closes the page: infoman is 0 before the entry goes
  EXPECT_EQ(t.st().infoman, 0);
  EXPECT_EQ(t.entry(), nullptr);
  EXPECT_EQ(t.st().adjw, 600);
  EXPECT_EQ(t.st().setsel, 0);
}

TEST(NumberEntry, ScriptedJumpAndWindowSize) {
  TestApp t;
  std::ostringstream out;
  app::ScriptRunner r(t.app, t.dialogs, t.system, out);
  t.start();
  EXPECT_EQ(r.run_file(std::string(PICTAVINE_TEST_DIR) + "/scripts/number_entry.script"), 0) << out.str();
}

TEST(NumberEntry, AJumpChangesTheEffectAlone) {
  // A step onto an item would set its load and save state, its words, reset the
  // switches and close the load bar; a jump by number does none of that.
  for (const char* typed : {"7", "8", "1"}) {
    Entry t;
    t.open_find();
    t.click(16, 16);  // the background's load bar opens
    ASSERT_TRUE(t.app.engine.exists("camera"));
    t.st().savechoice = 2;
    t.st().instruct = "Loading...";
    t.st().canblur = 1, t.st().lock2 = 1, t.st().palrgb = 3, t.st().trim = 120, t.st().setsel = 5;
    t.type(typed);
    t.enter();
    EXPECT_EQ(t.st().effect, std::stod(typed));
    EXPECT_TRUE(t.app.engine.exists("camera")) << typed;
    EXPECT_EQ(t.st().saveorload, 2) << typed;
    EXPECT_EQ(t.st().savechoice, 2) << typed;
    EXPECT_EQ(t.st().instruct, "Loading...") << typed;
    EXPECT_EQ(t.st().canblur, 1) << typed;
    EXPECT_EQ(t.st().lock2, 1) << typed;
    EXPECT_EQ(t.st().palrgb, 3) << typed;
    EXPECT_EQ(t.st().trim, 120) << typed;
    EXPECT_EQ(t.st().setsel, 5) << typed;
    EXPECT_EQ(t.find("menuselect")->image_index, 0) << typed;  // no arrow frame
  }
}
