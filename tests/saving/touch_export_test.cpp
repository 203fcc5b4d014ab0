/*
 * Checks how the touch version names, draws and writes saved pictures. Small tables cover name
 * checking and target sizes, and single layers are drawn straight to a bitmap. The full saves set
 * the shared state, queue the answer to the name dialog, call ask_picture_name and then run frames
 * until the file and the toast exist. The answer must be queued before the call that opens the
 * dialog. Results are read back from disk, so the writing is tested along with the drawing.
 */
#include "saving/touch_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "layers/layer.h"
#include "platform/picture_files.h"
#include "platform/text_file.h"
#include "render/image_io.h"
#include "saving/dctrl.h"
#include "saving/touch_save.h"
#include "test_app.h"

using testing_app::TestApp;
using ScriptedKind = platform::headless::ScriptedDialogs::Kind;

namespace {

using render::kBlue;
using render::kRed;

// Empty names, "." and "..", either slash and an embedded NUL are refused; "..." and accented
// letters pass. The explicit length 3 matters: built from the literal alone, the string would stop
// at the NUL and become the usable name "a".
TEST(TouchExport, UsableNames) {
  struct Case {
    std::string name;
    bool usable;
  } cases[] = {
      {"beach", true},
      {"my beach", true},
      {"Été 2024", true},
      {"...", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"/", false},
      {"../x", false},
      {std::string("a\0b", 3), false},
      {std::string(1, '\0'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(saving::usable_name(c.name), c.usable) << c.name;
}

// With i at 0 the target is w by h and both l and m stay 0. With i at 90 they repeat the target's
// size, 195 and 192. A zero width leaves the height as given, so a caller has to look at both
// sides to know there is no target.
TEST(TouchExport, LayerTargetSizes) {
  struct Case {
    double i, w, h;
    int tw, th;
    double l, m;
  } cases[] = {
      {0, 200, 100, 200, 100, 0, 0},
      {90, 200, 100, 195, 192, 195, 192},  // 200 - 10 + 5, 100 - 10 + 2 + 100
      {0, 0, 100, 0, 100, 0, 0},           // no width: no target
      {45, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    saving::LayerTarget t = saving::layer_target(c.i, c.w, c.h);
    EXPECT_EQ(t.w, c.tw) << c.i << " " << c.w << " " << c.h;
    EXPECT_EQ(t.h, c.th) << c.i << " " << c.w << " " << c.h;
    EXPECT_DOUBLE_EQ(t.l, c.l);
    EXPECT_DOUBLE_EQ(t.m, c.m);
  }
}

struct Touch : TestApp {
  Touch() : TestApp(true, {1024, 600}) { start_work_room(); }
  // The find_as result is dereferenced unchecked, which relies on the constructor having started
  // the work room.
  layers::Layer& back() { return *app.engine.find_as<layers::Layer>("base_picture"); }
  // A 3 x 2 picture, red on its left column and blue elsewhere, origin at its centre.
  void asymmetric_picture(layers::Layer& l) {
    render::Bitmap b(3, 2);
    b.fill(kBlue);
    b.set(0, 0, render::rgba_from_colour(kRed));
    b.set(0, 1, render::rgba_from_colour(kRed));
    // The origin is half of 3 by 2. A draw that put this point at the target's corner would lose
    // the red column, which the pixel checks would show.
    l.show(std::make_shared<render::Picture>(std::move(b), 1, 1.5, 1.0));
  }
};

TEST(TouchExport, OneLayerFillsItsTargetFromTheTopLeft) {
  Touch t;
  t.asymmetric_picture(t.back());
  render::Bitmap out = saving::draw_layer_alone(t.app, t.back());
  ASSERT_EQ(out.width(), 3);
  ASSERT_EQ(out.height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(render::colour_from_rgba(out.get(x, y)), x == 0 ? kRed : kBlue) << x << "," << y;
}

// Three flags give three draws, in this fixed order. The target is sized with the scale, 3 * 2 = 6
// columns, but the picture covers only columns 0 to 2, so column 5 shows the background.
TEST(TouchExport, OneLayerGoesThroughTheShadersItIsDrawnWithOnScreen) {
  Touch t;
  t.asymmetric_picture(t.back());
  t.st().bnwon = 1;
  t.st().bluron = 1;
  t.st().cansat1 = 1;
  t.back().xscale = 2;  // the shader draws are unscaled
  std::vector<render::Renderer::TracedDraw> trace;
  // Tracing is on only around this one call, so ordinary frame draws don't add to the count. It is
  // switched off afterwards because the renderer holds a pointer to a local vector that is
  // destroyed before the app.
  t.app.engine.renderer().set_trace(&trace);
  render::Bitmap out = saving::draw_layer_alone(t.app, t.back());
  t.app.engine.renderer().set_trace(nullptr);
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0].shader, "bnwer");
  EXPECT_EQ(trace[1].shader, "blurer");
  EXPECT_EQ(trace[2].shader, "sh_hue");
  EXPECT_EQ(out.width(), 6);
  // The unscaled picture fills the left half; the rest is the room's background.
  EXPECT_EQ(render::colour_from_rgba(out.get(5, 1)), t.app.engine.background());
}

TEST(TouchExport, NoPictureWritesNoFileAndStillEndsSaveMode) {
  Touch t;
  t.back().sprite = nullptr;
  t.st().saveorload = 3;
  // Choice 2 saves the background layer alone, the one whose picture was just removed, so there is
  // nothing to draw.
  t.st().savechoice = 2;
  t.st().namefolder = 0;
  t.st().folder1 = "";
  t.dialogs.queue(ScriptedKind::Text, {false, {"empty"}});
  saving::ask_picture_name(t.app);
  t.frames(4);
  EXPECT_FALSE(std::filesystem::exists(t.workdir + "/empty.png"));
  EXPECT_EQ(t.st().saveorload, 0);
  EXPECT_EQ(t.st().lock, 0);
  // Save mode has already ended; the toast is checked two frames later.
  t.frames(2);
  ASSERT_FALSE(t.system.toasts.empty());
  // Nothing was written, and the notice says so instead of naming the file as saved.
  EXPECT_EQ(t.system.toasts.back(),
            "Could not save Kestrel Loft\\Pictavine\\empty.png: nothing to save there");
}

// Binary mode keeps the bytes exactly as written. A file that can't be opened gives an empty
// string, which fails the comparisons below.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two apps run one after the other on the same folder. The inner block ends the first before the
// second starts, so the second can learn the names only from the files.
TEST(TouchNaming, NameFilesHoldTheirTextsAndTheNextStartReadsThem) {
  const std::string dir = testing_app::temp_folder("names");
  {
    TestApp t(true, {1024, 600}, dir);
    t.start_work_room();
    t.st().effect = effect::kSettings;
    t.dialogs.queue(ScriptedKind::Text, {false, {"Trips"}});
    auto* strip = t.find("dctrl");
    // In the settings effect, a press at this spot on the strip asks for a folder name, and the
    // queued "Trips" answers it.
    t.mouse(static_cast<int>(strip->x) + 175, 10);
    t.button(true);
    t.frames(1);
    t.button(false);
    t.frames(2);
    const std::string folder = platform::join_path(dir, "Trips");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Each file matches one field checked after the restart: "0" for namefolder, the full path for
    // folder1, and the name with one trailing backslash for fldrname.
    EXPECT_EQ(contents(dir + "/isNamed.txt"), "0");
    EXPECT_EQ(contents(dir + "/theName.txt"), folder);
    EXPECT_EQ(contents(dir + "/osFName.txt"), "Trips\\");
    t.workdir = testing_app::temp_folder("unused");  // keeps `dir` for the next start
  }
  TestApp t(true, {1024, 600}, dir);
  t.start_work_room();
  EXPECT_EQ(t.st().namefolder, 0);
  EXPECT_EQ(t.st().folder1, platform::join_path(dir, "Trips"));
  EXPECT_EQ(t.st().fldrname, "Trips\\");
}

}  // namespace

namespace {

TEST(TouchExport, BothLayersAreSavedInRoomPixelsUnstretchedWhateverTheDisplay) {
  // A picture with a different colour in every pixel, so any stretch, shift or cut shows.
  auto pattern = [](int w, int h, std::uint8_t blue) {
    render::Bitmap b(w, h);
    // The largest values are 39 * 5 = 195 and 29 * 7 = 203, so no byte wraps and no two pixels of
    // a picture are equal. The blue value tells the two pictures apart.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        b.set(x, y, {static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 7), blue, 255});
    return b;
  };
  for (const platform::Size display : {platform::Size{1024, 600}, platform::Size{1280, 800}}) {
    SCOPED_TRACE(std::to_string(display.w) + " x " + std::to_string(display.h));
    TestApp t(true, display);
    t.start_work_room();
    auto* back = t.app.engine.find_as<layers::Layer>("base_picture");
    auto* fore = t.app.engine.find_as<layers::Layer>("picture1");
    // Positions are the pictures' centres: farx = max(100 + 40, 300 + 20), fary = max(100 + 30, 200 + 10).
    back->sprite = std::make_shared<render::Picture>(pattern(40, 30, 10), 1, 20, 15);
    fore->sprite = std::make_shared<render::Picture>(pattern(20, 10, 200), 1, 10, 5);
    back->x = 100, back->y = 100;
    fore->x = 300, fore->y = 200;
    t.st().namefolder = 0;
    t.st().folder1 = "";
    t.st().saveorload = 3;
    // Choice 1 saves both layers in one file. It starts at room (0, 0), not at the leftmost
    // picture, so room and file coordinates are the same.
    t.st().savechoice = 1;
    t.dialogs.queue(ScriptedKind::Text, {false, {"both"}});
    saving::ask_picture_name(t.app);
    t.frames(6);
    const auto saved = platform::load_image_file(t.workdir + "/both.png");
    ASSERT_TRUE(saved);
    // farx is max(140, 320) = 320 and fary is max(130, 210) = 210.
    EXPECT_EQ(saved->width(), 320);
    EXPECT_EQ(saved->height(), 210);
    // Each picture lies in the file exactly as in the room, pixel for pixel.
    struct Placed {
      // Left and top are position minus origin: 100 - 20 = 80 and 100 - 15 = 85 for the
      // background, 300 - 10 = 290 and 200 - 5 = 195 for the foreground.
      const render::Picture& pic;
      int left, top;
    } placed[] = {{*back->sprite, 80, 85}, {*fore->sprite, 290, 195}};
    for (const Placed& p : placed) {
      // Mismatches are counted, so a shifted picture gives one failure instead of hundreds.
      int wrong = 0;
      for (int y = 0; y < p.pic.frame_height(); ++y)
        for (int x = 0; x < p.pic.frame_width(); ++x)
          wrong += saved->get(p.left + x, p.top + y) != p.pic.bitmap().get(x, y);
      EXPECT_EQ(wrong, 0) << p.left;
    }
    // Around them, the room's background colour.
    EXPECT_EQ(render::colour_from_rgba(saved->get(79, 85)), t.app.engine.background());
    // (289, 194) touches the foreground's first pixel diagonally, so a shift of one pixel up and
    // left would show here.
    EXPECT_EQ(render::colour_from_rgba(saved->get(289, 194)), t.app.engine.background());
    ASSERT_FALSE(t.system.toasts.empty());
    EXPECT_EQ(t.system.toasts.back(), "Kestrel Loft\\Pictavine\\both.png");
  }
}

}  // namespace
