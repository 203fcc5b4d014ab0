// Undo and redo through scripted runs, as a user presses the keys: every kind
// of step is done, undone (the frame is the frame before it, pixel for pixel)
// and redone (the frame after it); mixed steps undo to the start.

#include "history/undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/script.h"
#include "platform/picture_files.h"
#include "test_app.h"

namespace {

// Two pictures of our own for the loads: a red-over-blue block and a green square.
void write_pictures(const std::string& folder) {
  render::Bitmap tall(120, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x)
      tall.at(x, y) = render::premultiply(render::rgba_from_colour(y < 40 ? 0x0000FF : 0xFF0000));
  ASSERT_TRUE(platform::write_png_file(folder + "/tall.png", tall, tall.rect()));
  render::Bitmap square(60, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) square.at(x, y) = render::premultiply(render::rgba_from_colour(0x00C800));
  ASSERT_TRUE(platform::write_png_file(folder + "/square.png", square, square.rect()));
}

// The keys as a user presses them: Ctrl held, the letter tapped.
constexpr const char* kUndo = "keydown 17\nkey 90\nkeyup 17\n";
constexpr const char* kRedoY = "keydown 17\nkey 89\nkeyup 17\n";
constexpr const char* kRedoShiftZ = "keydown 17\nkeydown 16\nkey 90\nkeyup 16\nkeyup 17\n";
// Long enough for the notice of a step or an undo to be gone, with the pointer
// resting where no button's tooltip shows: what the pointer hovers over is no work.
constexpr const char* kQuiet = "mouse 1000 700\nframes 130\n";

struct Session {
  testing_app::TestApp t;
  std::ostringstream out;
  app::ScriptRunner runner{t.app, t.dialogs, t.system, out};

  explicit Session(bool touch = false) : t(touch, {1024, 600}) {
    write_pictures(t.workdir);
    t.start();
  }
  void run(const std::string& text) { ASSERT_EQ(runner.run_text(text, t.workdir), 0) << out.str() << text; }
  render::Bitmap frame() { return t.app.engine.renderer().screen(); }
  history::Undo& history() { return *t.app.engine.find_as<history::Undo>("history"); }
};

// How two frames differ: the count of differing pixels and their bounding box.
struct Difference {
  int pixels = 0;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
std::ostream& operator<<(std::ostream& o, const Difference& d) {
  return o << d.pixels << " pixels in (" << d.left << ", " << d.top << ") - (" << d.right << ", " << d.bottom
           << ")";
}
Difference difference(const render::Bitmap& a, const render::Bitmap& b) {
  Difference d;
  if (a.width() != b.width() || a.height() != b.height()) return {-1};
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.at(x, y) != b.at(x, y)) {
        ++d.pixels;
        d.left = std::min(d.left, x), d.right = std::max(d.right, x);
        d.top = std::min(d.top, y), d.bottom = std::max(d.bottom, y);
      }
  return d;
}
int differing(const render::Bitmap& a, const render::Bitmap& b) { return difference(a, b).pixels; }
#define EXPECT_SAME_FRAME(a, b) EXPECT_EQ(differing(a, b), 0) << difference(a, b)

struct StepCase {
  const char* label;
  const char* setup;  // brings the work where the step can be taken
  const char* step;   // the user's action
  const char* name;   // the step's name in the notices
};

// Clicks on the menu's right arrow, one item each, spaced as the menu's pause wants.
#define RIGHT "click @menuselect 140 16\nframes 6\n"
#define MIDDLE "click @menuselect 60 16\nframes 11\n"
#define TO_SETTINGS RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT

const StepCase kSteps[] = {
    {"drag_background", "", "mouse 512 376\npress left\nframes 3\nmouse 560 420\nframes 20\nrelease left\n",
     "move background"},
    {"drag_foreground", "click @editpic2 16 16\nframes 6\n",
     "mouse 640 420\npress left\nframes 3\nmouse 600 380\nframes 20\nrelease left\n", "move foreground"},
    {"blur_switch", RIGHT, MIDDLE, "blur"},
    {"blur_held_key", RIGHT MIDDLE, "keydown 38\nframes 60\nkeyup 38\n", "blur"},
    {"stretch_size_key", RIGHT RIGHT MIDDLE, "keydown 38\nframes 50\nkeyup 38\n", "stretch"},
    {"stretch_edge_mode", RIGHT RIGHT MIDDLE MIDDLE MIDDLE, MIDDLE, "stretch"},
    {"stretch_baker", RIGHT RIGHT MIDDLE MIDDLE MIDDLE MIDDLE "keydown 40\nframes 40\nkeyup 40\nframes 5\n",
     "keydown 37\nframes 60\nkeyup 37\n", "stretch strip"},
    {"alpha_held_key", RIGHT RIGHT RIGHT, "keydown 40\nframes 60\nkeyup 40\n", "alpha"},
    {"rotate_held_key", RIGHT RIGHT RIGHT RIGHT MIDDLE, "keydown 37\nframes 60\nkeyup 37\n", "rotate"},
    {"greyscale_switch", RIGHT RIGHT RIGHT RIGHT RIGHT, MIDDLE, "greyscale"},
    {"hue_switch_and_key", RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT MIDDLE, "keydown 38\nframes 80\nkeyup 38\n",
     "hue shift"},
    {"load_bar", "", "click @loader 16 16\nframes 5\nanswer open tall.png\nclick @camera 24 16\nframes 8\n",
     "load background"},
    {"load_bar_foreground", "",
     "click @loader2 16 16\nframes 5\nanswer open square.png\nclick @camera 24 16\nframes 8\n",
     "load foreground"},
    {"drop", "", "drop square.png\nframes 3\n", "load background"},
    {"room_colour", TO_SETTINGS MIDDLE,
     "key 40\nmouse 200 251\nframes 3\nkey 13\nframes 3\nkey 38\nframes 10\n", "background colour"},
    // The scale panel is a tool, which undo closes: the step opens and closes it.
    {"relative_scale", TO_SETTINGS,
     MIDDLE "key 38\nkey 13\nframes 10\nclick @scaler 300 16\nframes 10\n" MIDDLE, "relative scale"},
};

class UndoStep : public ::testing::TestWithParam<StepCase> {};

}  // namespace

TEST_P(UndoStep, UndoShowsTheFrameBeforeAndRedoTheFrameAfter) {
  const StepCase& c = GetParam();
  Session s;
  s.run(std::string("frames 30\n") + c.setup + kQuiet);
  const double steps_before = s.history().steps;
  const render::Bitmap before = s.frame();

  s.run(std::string(c.step) + kQuiet);
  const render::Bitmap after = s.frame();
  ASSERT_GT(differing(before, after), 0) << "the step changed nothing on the screen";
  EXPECT_EQ(s.history().steps, steps_before + 1);
  EXPECT_EQ(s.history().undo_name, c.name);

  s.run(std::string(kUndo) + "expect notice \"Undone: " + c.name + "\"\n" + kQuiet);
  EXPECT_SAME_FRAME(s.frame(), before);
  EXPECT_EQ(s.history().steps, steps_before);
  EXPECT_EQ(s.history().redo_steps, 1);

  s.run(std::string(kRedoY) + "expect notice \"Redone: " + c.name + "\"\n" + kQuiet);
  EXPECT_SAME_FRAME(s.frame(), after);

  // Once more, with the other redo key.
  s.run(std::string(kUndo) + kQuiet);
  EXPECT_SAME_FRAME(s.frame(), before);
  s.run(std::string(kRedoShiftZ) + kQuiet);
  EXPECT_SAME_FRAME(s.frame(), after);
  EXPECT_EQ(s.history().steps, steps_before + 1);
  EXPECT_EQ(s.history().redo_steps, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, UndoStep, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.label; });

// Undo restores the work, not the menu's item: the walk through the menu ends
// on the item it started from.
TEST(Undo, TenMixedStepsUndoToTheStartAndRedoToTheEnd) {
  Session s;
  s.run(std::string("frames 30\n") + RIGHT + kQuiet);
  const render::Bitmap start = s.frame();
  s.run(
      "mouse 512 376\npress left\nframes 3\nmouse 470 350\nframes 20\nrelease left\nframes 5\n"
      "drop square.png\nframes 5\n"
      "click @editpic2 16 16\nframes 6\n"
      "mouse 640 420\npress left\nframes 3\nmouse 700 500\nframes 20\nrelease left\nframes 5\n" MIDDLE
      "keydown 38\nframes 60\nkeyup 38\nframes 5\n" RIGHT MIDDLE
      "keydown 38\nframes 40\nkeyup 38\nframes 5\n" RIGHT
      "keydown 40\nframes 60\nkeyup 40\nframes 5\n"
      "click @menuselect 16 16\nframes 6\nclick @menuselect 16 16\nframes 6\n"
      "click @loader 16 16\nframes 5\nanswer open tall.png\nclick @camera 24 16\nframes 8\n"
      "mouse 470 350\npress left\nframes 3\nmouse 300 500\nframes 20\nrelease left\n"
      "expect effect = 1\n" +
      std::string(kQuiet));
  const render::Bitmap end = s.frame();
  const int steps = static_cast<int>(s.history().steps);
  ASSERT_GE(steps, 10);
  for (int i = 0; i < steps; ++i) s.run(std::string(kUndo) + "frames 3\n");
  s.run(std::string(kUndo) + "expect notice \"Nothing to undo\"\n" + kQuiet);
  EXPECT_SAME_FRAME(s.frame(), start);
  EXPECT_EQ(s.history().steps, 0);
  EXPECT_EQ(s.history().redo_steps, steps);
  for (int i = 0; i < steps; ++i) s.run(std::string(kRedoY) + "frames 3\n");
  s.run(kQuiet);
  EXPECT_SAME_FRAME(s.frame(), end);
}

TEST(Undo, ANewStepAfterAnUndoDropsTheRedoSteps) {
  Session s;
  s.run(
      "frames 30\nmouse 512 376\npress left\nframes 3\nmouse 560 420\nframes 10\nrelease left\nframes 3\n"
      "mouse 560 420\npress left\nframes 3\nmouse 600 450\nframes 10\nrelease left\nframes 3\n");
  EXPECT_EQ(s.history().steps, 2);
  s.run(std::string(kUndo) + "expect base_picture.x = 560\n");
  EXPECT_EQ(s.history().redo_steps, 1);
  s.run("mouse 560 420\npress left\nframes 3\nmouse 500 300\nframes 10\nrelease left\nframes 3\n");
  EXPECT_EQ(s.history().steps, 2);
  EXPECT_EQ(s.history().redo_steps, 0);
  s.run(std::string(kRedoY) + "expect notice \"Nothing to redo\"\nexpect base_picture.x = 500\n");
}

// A picture given on the command line is a step of its own: undo shows the start picture again.
TEST(Undo, APictureFromTheCommandLineIsUndone) {
  testing_app::TestApp t;
  write_pictures(t.workdir);
  t.app.start_pictures = {t.workdir + "/tall.png"};
  std::ostringstream out;
  app::ScriptRunner runner(t.app, t.dialogs, t.system, out);
  t.start();
  ASSERT_EQ(runner.run_text("frames 30\nexpect base_picture.sprite_width = 120\n"
                            "expect history.undo_name = \"load background\"\n" +
                                std::string(kUndo) +
                                "expect notice \"Undone: load background\"\nframes 1\n"
                                "expect base_picture.sprite_width != 120\nexpect history.steps = 0\n",
                            t.workdir),
            0)
      << out.str();
}

// The keys do nothing while the load bar or the number entry is open.
TEST(Undo, TheKeysWaitWhileABarOrAnEntryIsOpen) {
  Session s;
  s.run(
      "frames 30\nmouse 512 376\npress left\nframes 3\nmouse 560 420\nframes 10\nrelease left\nframes 3\n"
      "click @loader 16 16\nframes 5\n" +
      std::string(kUndo) + "expect base_picture.x = 560\nexpect history.steps = 1\n" +
      // The bar closes with the menu; a step left onto item 0 opens the number entry.
      RIGHT "click @menuselect 16 16\nframes 6\nexpect exists nummon\n" + kUndo +
      "expect base_picture.x = 560\n");
}

// The colorizer's save loads its result into the layer: undo closes the
// colorizer and shows the earlier picture, and the files stay as written.
TEST(Undo, AColorizerSaveIsUndoneAndItsFilesStay) {
  Session s;
  s.run(
      "frames 30\nclick @loader 16 16\nframes 5\nanswer open tall.png\nclick @camera 24 16\nframes 8\n"
      "set picture1.x 1500\nframes 1\n" RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT
      "expect effect = 8\n" +
      std::string(kQuiet));
  const render::Bitmap before = s.frame();
  // Red above, blue below: the picture as loaded.
  s.run("expect pixel 512 356 0x0000FF\nexpect pixel 512 396 0xFF0000\n");
  s.run(
      MIDDLE
      "expect exists colbnw\nkeydown 38\nframes 1\nkeyup 38\nframes 5\nkey 13\nframes 10\n"
      "expect file Colorized_A1.png\nexpect inc1 = 1\nexpect history.undo_name = \"colorize background\"\n" +
      std::string(kUndo) +
      "expect notice \"Undone: colorize background\"\nexpect missing colbnw\nexpect graytocol1 = 0\n"
      "expect lock2 = 0\nexpect base_picture.xorigin = 60\nexpect base_picture.yorigin = 40\n" +
      kQuiet);
  EXPECT_SAME_FRAME(s.frame(), before);
  // The saved picture and the counter stay, and the counter keeps counting.
  s.run("expect file Colorized_A1.png\nexpect png Colorized_A1.png 120 80\nexpect inc1 = 1\n");
  std::ifstream counter(s.t.workdir + "/BnWA.txt");
  double n = 0;
  counter >> n;
  EXPECT_EQ(n, 1);
  // Redone, the layer shows the colourised picture, centred where the earlier one was.
  s.run(std::string(kRedoY) +
        "expect notice \"Redone: colorize background\"\nframes 1\n"
        "expect base_picture.xorigin = 60\nexpect pixel 512 356 0x0000FF 0\n");
}

// A committed sketch line is a step: undo closes the sketch sheet as leaving
// the item does (its lines counted), the layers show again without the canvas,
// and the line's files stay.
TEST(Undo, ASketchLineIsUndoneAndItsFilesStay) {
  Session s;
  s.run(std::string("frames 30\n") + RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT "expect effect = 7\n" +
        kQuiet);
  const render::Bitmap before = s.frame();
  // The pen as the colour picker leaves it: the picker placed, the sheet open.
  s.t.app.engine.create("curser_obj", 0, 0);
  s.t.st().curse = 2;
  s.t.app.engine.create("drawingsheet", 0, 0);
  s.run(
      "frames 1\nset curser_obj.x 300\nset curser_obj.y 300\nclick 300 300\nframes 6\n"
      "set curser_obj.x 420\nclick 420 300\nframes 3\nexpect notice \"Saved Line_draw0.png\"\n"
      "expect history.undo_name = \"sketch line\"\nexpect mylines = 0\n" +
      std::string(kUndo) +
      "expect notice \"Undone: sketch line\"\nexpect missing drawingsheet\nexpect missing curser_obj\nexpect "
      "curse = 0\n"
      "expect file Line_draw0.png\nexpect file bkg.png\nexpect mylines = 1\n" +
      kQuiet);
  EXPECT_SAME_FRAME(s.frame(), before);
}

// A press the page takes back when a second finger lands (the tap or pinch the
// fingers meant): the work is as it was before the press, pixel for pixel, no
// step is left, and the finger lifting later or moving on changes nothing.
struct TakenBackCase {
  const char* label;
  const char* setup;  // brings the work where the press acts
  const char* press;  // the first finger, until the second one lands
};
const TakenBackCase kTakenBack[] = {
    {"drag_background", "", "mouse 512 376\npress left\nframes 3\nmouse 560 420\nframes 20\n"},
    {"held_strip_cell", RIGHT MIDDLE,
     "mouse @dctrl 79 10\npress left\nframes 40\nexpect base_picture.vBlur < 990\n"},
    {"taken_back_at_once", "", "mouse 512 376\npress left\n"},
};

TEST(Undo, APressTakenBackLeavesTheWorkAsItWasAndNoStep) {
  for (const TakenBackCase& c : kTakenBack) {
    SCOPED_TRACE(c.label);
    Session s(true);
    s.run(std::string("frames 30\n") + c.setup + kQuiet);
    const double steps = s.history().steps;
    const render::Bitmap before = s.frame();
    s.run(c.press);
    s.run(
        "takeback\nframes 1\nexpect base_picture.x = 512\nexpect base_picture.vBlur = 1000\nmouse 600 "
        "450\nframes 5\n"
        "release left\nframes 3\n" +
        std::string(kQuiet));
    EXPECT_SAME_FRAME(s.frame(), before);
    EXPECT_EQ(s.history().steps, steps);
    EXPECT_EQ(s.history().redo_steps, 0);
  }
}

// The load bar acts when its cell is let go: a press on it taken back opens no gallery.
TEST(Undo, APressTakenBackOnTheLoadBarOpensNothing) {
  Session s(true);
  s.run(
      "frames 30\nclick @loader 16 16\nframes 5\nexpect saveorload = 2\nmouse @camera 24 16\npress "
      "left\nframes 3\n");
  s.run("takeback\nframes 3\nrelease left\nframes 3\nexpect saveorload = 2\n");
  EXPECT_TRUE(s.t.dialogs.log.empty()) << s.t.dialogs.log.front();
}
