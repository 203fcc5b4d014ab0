#include "saving/desktop_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/script.h"
#include "core/notice.h"
#include "platform/picture_files.h"
#include "render/image_io.h"
#include "test_app.h"

using testing_app::TestApp;
using ScriptedKind = platform::headless::ScriptedDialogs::Kind;

namespace {

using render::kGreen;
using render::kRed;

struct Save : TestApp {
  Save() {
    start_work_room();
    paint(find("base_picture"), 100, 100, kRed, 10, 40);  // box (10, 40)-(109, 139)
    paint(find("picture1"), 200, 80, kGreen, 50, 20);     // box (50, 20)-(249, 99)
    frames(1);
  }
  static void paint(engine::Component* layer, int w, int h, render::Colour c, double x, double y) {
    render::Bitmap b(w, h);
    b.fill(c);
    *layer->own_picture() = render::Picture(std::move(b), 1, 0, 0);
    layer->x = x, layer->y = y;
  }
  void click(int x, int y) {
    mouse(x, y);
    button(true);
    frames(1);
    button(false);
    frames(1);
  }
  // Enters save mode and steps to `choice`.
  void choose(int choice) {
    engine::Component* b = find("choosesaves");
    click(static_cast<int>(b->x) + 16, 16);
    for (int c = 1; c < choice; ++c) {
      frames(5);
      click(static_cast<int>(b->x) + 16, 16);
    }
    frames(5);
  }
  // A release on the save bar answered with `path`.
  void save_as(const std::string& path) {
    dialogs.queue(ScriptedKind::Save, {path.empty(), {path}});
    click(40, 45);
    frames(2);  // the capture comes two frames after the release
  }
};

}  // namespace

TEST(DesktopExport, ChoicesSaveTheirRectangleOfTheFrameWithoutControls) {
  struct Case {
    int choice;
    int w, h;
    int px, py;  // a pixel of the saved picture
    render::Colour want;
  } cases[] = {
      {1, 240, 120, 0, 119, kRed},                     // room (10, 139): the background's corner
      {1, 240, 120, 239, 119, core::kRoomBackground},  // uncovered: the background colour
      {1, 240, 120, 100, 0, kGreen},                   // room (110, 20): the foreground, no bar over it
      {2, 100, 100, 50, 10, kGreen},                   // the foreground lies over the background's box
      {2, 100, 100, 20, 80, kRed},
      {3, 200, 80, 0, 0, kGreen},
  };
  for (const Case& c : cases) {
    Save t;
    t.choose(c.choice);
    EXPECT_EQ(t.st().savechoice, c.choice);
    // Typed without an ending: the dialog adds ".png", so the work loads again.
    std::string out = t.workdir + "/work.png";
    t.save_as(t.workdir + "/work");
    EXPECT_EQ(t.st().savename, out);
    EXPECT_FALSE(std::filesystem::exists(t.workdir + "/work"));
    EXPECT_EQ(t.st().lock, 0);  // the export ran 2 frames after the release
    EXPECT_EQ(t.st().saveorload, 0);
    auto img = platform::load_image_file(out);
    ASSERT_TRUE(img) << "choice " << c.choice;
    EXPECT_EQ(img->width(), c.w);
    EXPECT_EQ(img->height(), c.h);
    EXPECT_EQ(render::colour_from_rgba(img->get(c.px, c.py)), c.want)
        << c.choice << " at " << c.px << "," << c.py;
    t.frames(10);
    EXPECT_FALSE(t.app.engine.exists("camera"));
  }
}

TEST(DesktopExport, TimelineHidesControlsForTwoFrames) {
  Save t;
  t.choose(1);
  t.dialogs.queue(ScriptedKind::Save, {false, {t.workdir + "/a.png"}});
  t.mouse(40, 45);
  t.button(true);
  t.frames(1);
  t.button(false);
  t.frames(1);  // frame F: the release; the dialog answers
  EXPECT_EQ(t.st().lock, 1);
  EXPECT_EQ(t.find("camera")->timer(2), 2);
  EXPECT_FALSE(std::filesystem::exists(t.workdir + "/a.png"));
  t.frames(1);  // F + 1: drawn without the controls
  for (const char* n : {"menuselect", "loader", "choosesaves", "object11", "camera", "watcher"})
    EXPECT_FALSE(t.find(n)->visible) << n;
  t.frames(1);  // F + 2: the capture
  EXPECT_TRUE(std::filesystem::exists(t.workdir + "/a.png"));
  EXPECT_EQ(t.st().lock, 0);
  t.frames(1);
  EXPECT_TRUE(t.find("menuselect")->visible);
  EXPECT_TRUE(t.find("object11")->visible);
}

TEST(DesktopExport, CancelledDialogKeepsSaveModeAndRemovalBeforeCaptureUnlocks) {
  Save t;
  t.choose(1);
  t.save_as("");
  EXPECT_EQ(t.st().saveorload, 3);
  EXPECT_EQ(t.st().lock, 0);
  EXPECT_TRUE(t.app.engine.exists("camera"));
  EXPECT_EQ(t.find("camera")->image_index, 7);
  // A name, then the bar goes before the capture: nothing written, nothing left hidden.
  t.dialogs.queue(ScriptedKind::Save, {false, {t.workdir + "/never.png"}});
  t.mouse(40, 45);
  t.button(true);
  t.frames(1);
  t.button(false);
  t.frames(1);
  EXPECT_EQ(t.st().lock, 1);
  t.app.engine.destroy(t.find("camera"));
  t.st().saveorload = 0;
  t.frames(3);
  EXPECT_EQ(t.st().lock, 0);
  EXPECT_FALSE(std::filesystem::exists(t.workdir + "/never.png"));
}

TEST(DesktopExport, FailedWriteKeepsTheOldFileAndTheProgramRunning) {
  Save t;
  std::string good = t.workdir + "/good.png";
  render::Bitmap old(3, 3);
  old.fill(0x123456);
  ASSERT_TRUE(platform::write_png_file(good, old, old.rect()));
  std::ofstream(t.workdir + "/plainfile") << "x";
  t.choose(1);
  t.save_as(t.workdir + "/plainfile/inside.png");  // a folder that is a file
  EXPECT_EQ(t.st().saveorload, 0);
  EXPECT_EQ(t.st().lock, 0);
  auto img = platform::load_image_file(good);
  ASSERT_TRUE(img);
  EXPECT_EQ(*img, old);
  // Saving over the good file replaces it whole (once the last bar has gone).
  t.frames(10);
  t.choose(3);
  t.save_as(good);
  img = platform::load_image_file(good);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 200);
  for (auto& e : std::filesystem::directory_iterator(t.workdir))
    EXPECT_EQ(e.path().filename().string().find(".good.png"), std::string::npos)
        << "a temporary file was left";
}

TEST(DesktopExport, CaptureOutsideTheFrameIsTransparent) {
  render::Renderer screen(1024, 720);
  screen.writable_screen().fill(kRed);
  const render::IntRect room{1020, 700, 10, 25};
  render::Bitmap shot = saving::capture_rectangle(screen, room);
  EXPECT_EQ(shot.width(), 10);
  EXPECT_EQ(shot.height(), 25);
  EXPECT_EQ(shot.get(3, 19).a, 255);
  EXPECT_EQ(shot.get(4, 19).a, 0);
  EXPECT_EQ(shot.get(3, 20).a, 0);
  // On a surface half the room's size the capture is still in room pixels, with the same edges.
  screen.resize_screen(512, 360);
  screen.writable_screen().fill(kRed);
  shot = saving::capture_rectangle(screen, room);
  EXPECT_EQ(shot.width(), 10);
  EXPECT_EQ(shot.height(), 25);
  EXPECT_EQ(shot.get(3, 19).a, 255);
  EXPECT_EQ(shot.get(4, 19).a, 0);
  EXPECT_EQ(shot.get(3, 20).a, 0);
}

TEST(DesktopExport, ANoticeTellsWhatTheSaveDidAndIsNeverInTheSavedPicture) {
  Save t;
  // The foreground lies under the notice's place at the bottom centre.
  Save::paint(t.find("picture1"), 400, 100, kGreen, 312, 620);  // (312, 620)-(711, 719)
  auto notice = [&t]() -> std::string {
    auto* n = t.app.engine.find_as<core::Notice>("notice");
    return n && n->visible ? n->text : "";
  };
  auto all_green = [](const std::string& path) {
    auto img = platform::load_image_file(path);
    if (!img || img->width() != 400 || img->height() != 100) return false;
    for (int y = 0; y < img->height(); ++y)
      for (int x = 0; x < img->width(); ++x)
        if (render::colour_from_rgba(img->get(x, y)) != kGreen) return false;
    return true;
  };
  t.choose(3);
  // Nothing before the capture; the notice comes in the capture's frame.
  t.dialogs.queue(ScriptedKind::Save, {false, {t.workdir + "/a.png"}});
  t.click(40, 45);
  t.frames(1);
  EXPECT_EQ(notice(), "");
  t.frames(1);
  EXPECT_EQ(notice(), "Saved a.png");
  EXPECT_TRUE(all_green(t.workdir + "/a.png"));
  const render::Rgba box = t.app.engine.renderer().screen().get(512, 655);
  EXPECT_LT(box.g, 0x40) << "the notice is drawn over the foreground";
  // A second save while the first notice still shows: it hides for the capture.
  t.frames(10);
  t.choose(3);
  EXPECT_EQ(notice(), "Saved a.png");
  t.save_as(t.workdir + "/b.png");
  EXPECT_TRUE(all_green(t.workdir + "/b.png"));
  EXPECT_EQ(notice(), "Saved b.png");
  // A save that fails says so, and why.
  std::ofstream(t.workdir + "/plainfile") << "x";
  t.frames(10);
  t.choose(3);
  t.save_as(t.workdir + "/plainfile/c.png");  // a folder that is a file
  const std::string failed = notice();
  EXPECT_TRUE(failed.starts_with("Could not save c.png: ")) << failed;  // and the writer's reason
  EXPECT_GT(failed.size(), std::string("Could not save c.png: ").size()) << failed;
  EXPECT_EQ(failed.find(t.workdir), std::string::npos) << "the path is named once, as the file's name";
  EXPECT_EQ(t.st().saveorload, 0);
  t.frames(core::kNoticeFrames);
  EXPECT_EQ(notice(), "");
}

TEST(DesktopExport, RectanglesTooLargeToLoadAgainAreCutToTheFrame) {
  render::Renderer screen(1024, 720);
  screen.writable_screen().fill(kRed);
  const render::Bitmap& frame = screen.screen();
  struct Case {
    int left, top, right, bottom;  // the export rectangle
    render::IntRect want;          // where the capture lies in the frame
  } cases[] = {
      {10, 40, 12010, 8040, {10, 40, 1014, 680}},        // 12000 x 8000: 96 million pixels
      {-5000, -3000, 7000, 5000, {0, 0, 1024, 720}},     // the frame lies inside it
      {-100, 100, 40000, 101, {0, 100, 1024, 1}},        // one side beyond the limit
      {-1000, 100, 31768, 101, {-1000, 100, 32768, 1}},  // a side at the limit: kept whole
      {2000, 2000, 14000, 10000, {0, 0, 0, 0}},          // nothing of it was drawn
  };
  for (const Case& c : cases) {
    render::Bitmap shot =
        saving::capture_rectangle(screen, {c.left, c.top, c.right - c.left, c.bottom - c.top});
    EXPECT_EQ(shot.width(), c.want.w) << c.left << "," << c.top;
    EXPECT_EQ(shot.height(), c.want.h) << c.left << "," << c.top;
    EXPECT_TRUE(render::fits_picture_limits(shot.width(), shot.height()));
    if (!shot.empty()) {
      EXPECT_EQ(shot, frame.copy_rect(c.want)) << c.left << "," << c.top;
    }
  }
}

TEST(DesktopExport, ALayerScaledFarBeyondTheWindowSavesAPictureThatLoadsAgain) {
  Save t;
  auto* back = t.find("base_picture");
  back->xscale = 120, back->yscale = 80;  // 100 x 100 shown as 12000 x 8000 from (10, 40)
  t.frames(1);
  t.choose(2);
  const std::string out = t.workdir + "/huge.png";
  t.save_as(out);
  std::string why;
  auto img = platform::load_image_file(out, &why);
  ASSERT_TRUE(img) << why;
  EXPECT_EQ(img->width(), 1014);
  EXPECT_EQ(img->height(), 680);
  EXPECT_EQ(render::colour_from_rgba(img->get(0, 0)), kRed);
  EXPECT_EQ(render::colour_from_rgba(img->get(1013, 679)), kRed);
  // And the program's own import takes it.
  t.frames(10);
  t.dialogs.queue(ScriptedKind::Open, {false, {out}});
  t.click(16, 16);  // load the background
  t.frames(5);
  t.click(72, 48);  // the single-picture button
  EXPECT_EQ(t.st().saveorload, 0);
  EXPECT_EQ(back->sprite_width(), 1014);
}

TEST(DesktopExport, OnePieceOfWorkEndToEndMatchesTheFrame) {
  TestApp t;
  // A photo-like picture of our own: gradients and a few hard edges.
  render::Bitmap photo(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      photo.set(x, y,
                {static_cast<std::uint8_t>(x * 255 / 299), static_cast<std::uint8_t>(y * 255 / 199),
                 static_cast<std::uint8_t>((x / 30 + y / 20) % 2 ? 220 : 40), 255});
  ASSERT_TRUE(platform::write_png_file(t.workdir + "/photo.png", photo, photo.rect()));
  std::ifstream in(std::string(PICTAVINE_TEST_DIR) + "/scripts/staged/overview.script");
  std::stringstream text;
  text << in.rdbuf();
  std::ostringstream out;
  app::ScriptRunner runner(t.app, t.dialogs, t.system, out);
  t.start();
  ASSERT_EQ(runner.run_text(text.str(), t.workdir), 0) << out.str();
  // The saved picture is the rectangle of the frame: both layers, blurred background, no controls.
  auto saved = platform::load_image_file(t.workdir + "/work.png");
  ASSERT_TRUE(saved);
  const render::Bitmap& screen = t.app.engine.renderer().screen();
  int left = static_cast<int>(t.st().xboarder), top = static_cast<int>(t.st().yboarder);
  EXPECT_EQ(left, 402);
  EXPECT_EQ(top, 306);
  int differ = 0;
  for (int y = 0; y < saved->height(); ++y)
    for (int x = 0; x < saved->width(); ++x) differ += saved->get(x, y) != screen.get(left + x, top + y);
  EXPECT_EQ(differ, 0);
  // The background really is blurred there: a hard edge of the fixture is soft.
  render::Rgba a = saved->get(29, 100), b = saved->get(30, 100);
  EXPECT_LT(std::abs(a.b - b.b), 180);
}
