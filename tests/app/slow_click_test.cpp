// Every top-bar control, clicked as a person clicks (the button down for 6
// frames, 100 ms), acts exactly once.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/script.h"
#include "layers/layer.h"
#include "platform/picture_files.h"
#include "render/image_io.h"
#include "test_app.h"

using testing_app::TestApp;

TEST(SlowClick, EveryTopBarControlActsOnce) {
  struct Case {
    const char* control;  // where the click lands: a component and a point on it
    bool strip;           // the background holds an 8-frame strip (the animation bar shows)
    const char* before;   // script lines that set the scene
    const char* expect;   // script lines read after the click
  } cases[] = {
      {"@loader 16 16", false, "", "expect saveorload = 2\nexpect exists camera\n"},
      {"@loader2 16 16", false, "", "expect saveorload = 1\nexpect exists camera\n"},
      // The edit buttons set a value that a second action would not change:
      // the guard shows whether one came.
      {"@editpic2 16 16", false, "", "expect bfaoo = 0\nexpect editpic2.canclick = 1\n"},
      {"@editpic1 16 16", false, "set bfaoo 0\n", "expect bfaoo = 1\nexpect editpic1.canclick = 1\n"},
      {"@choosesaves 16 16", false, "",
       "expect saveorload = 3\nexpect savechoice = 1\nexpect exists camera\n"},
      {"@choosesaves 16 16", false, "set saveorload 3\nset savechoice 1\n", "expect savechoice = 2\n"},
      {"@choosesaves 16 16", false, "set effect 7\nset saveorload 4\nset savechoice 5\n",
       "expect savechoice = 6\n"},
      {"@menuselect 144 16", false, "", "expect effect = 1\n"},
      {"@menuselect 80 16", false, "set effect 1\n", "expect canblur = 1\nexpect bluron = 1\n"},
      {"@menuselect 80 16", false, "set effect 3\n", "expect canalpha = 1\n"},
      // The animation bar: Next while stepping, Faster while playing, the statistic switch.
      {"@image_player 116 19", true, "set play 3\n", "expect changeslide2 = 1\n"},
      {"@image_player 116 19", true, "set play 2\nset changespeed2 0.5\n", "expect changespeed2 = 0.51\n"},
      {"@image_player 160 19", true, "", "expect statoption2 = 1\n"},
      {"@image_player 14 19", true, "set play 2\n", "expect play = 0\n"},
      // The load bar's buttons; the strip button opens one dialog (a second would find no answer).
      {"@camera 120 16", false, "click @loader 16 16\nframes 6\n", "expect trans1 = 1\n"},
      {"@camera 168 16", false, "click @loader 16 16\nframes 6\n", "expect ctimg = 1\n"},
      {"@camera 24 16", false, "click @loader 16 16\nframes 6\nanswer open strip.png\n",
       "expect base_picture.image_number = 4\nexpect saveorload = 0\n"},
      {"@camera 72 16", false, "click @loader2 16 16\nframes 6\nanswer open strip.png\n",
       "expect picture1.image_number = 1\nexpect saveorload = 0\n"},
  };
  for (const Case& c : cases) {
    TestApp t;
    render::Bitmap strip(400, 100);
    strip.fill(0x336699);
    ASSERT_TRUE(platform::write_png_file(t.workdir + "/strip.png", strip, strip.rect()));
    std::ostringstream out;
    app::ScriptRunner r(t.app, t.dialogs, t.system, out);
    t.start();
    ASSERT_EQ(r.run_text("frames 30\n", t.workdir), 0) << out.str();
    if (c.strip) {
      *t.app.engine.find_as<layers::Layer>("base_picture")->display_picture =
          render::Picture(render::Bitmap(80, 10), 8);
      t.frames(1);
    }
    std::string text = std::string(c.before) + "mouse " + c.control +
                       "\npress left\nframes 6\nrelease left\nframes 1\n" + c.expect;
    EXPECT_EQ(r.run_text(text, t.workdir), 0) << c.control << "\n" << c.before << out.str();
  }
}
