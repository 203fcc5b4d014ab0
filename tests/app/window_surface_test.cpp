// The drawing surface in the real window under Xvfb: the touch variant's fitted
// surface in a window the display's size, and the desktop's sketch strip.

#include <gtest/gtest.h>

#include <filesystem>

#include "test_app.h"
#include "xvfb_harness.h"

using namespace xvfb_harness;

namespace {

bool near(render::Rgba p, render::Rgba want) {
  return std::abs(p.r - want.r) <= 2 && std::abs(p.g - want.g) <= 2 && std::abs(p.b - want.b) <= 2;
}
bool grey(render::Rgba p) { return near(p, {0xE4, 0xE4, 0xE4, 255}); }

void click(const std::string& wid, int x, int y) {
  run({"xdotool", "mousemove", "--window", wid, std::to_string(x), std::to_string(y), "sleep", "0.1",
       "mousedown", "1", "sleep", "0.12", "mouseup", "1", "sleep", "0.25"});
}

}  // namespace

TEST(Window, TouchVariantShowsTheFittedSurfaceInADisplaySizedWindow) {
  NEEDS_X();
  std::string dir = testing_app::temp_folder("window");

  // Waits for the window to show the work room, not for a time.
  std::string why;
  const auto program = start_program(
      {PICTAVINE_BINARY, "--workdir", dir, "--platform", "android", "--display", "1024x600"}, &why);
  ASSERT_TRUE(program) << why;
  const pid_t pid = program->pid;
  const std::string& wid = program->wid;
  const int wx = program->x, wy = program->y;
  Ran geometry = run({"xdotool", "getwindowgeometry", wid});
  EXPECT_NE(geometry.output.find("1024x600"), std::string::npos) << geometry.output;

  // The 800 x 600 surface stands between black bars from x 112 to 911; the room's
  // background (x 212 to 811 of 1024) is scaled into it: from 277.6 to 746.1.
  auto before = screenshot();
  ASSERT_TRUE(before);
  const render::Rgba black{0, 0, 0, 255};
  EXPECT_EQ(before->at(wx + 50, wy + 300), black);
  EXPECT_EQ(before->at(wx + 1000, wy + 300), black);
  EXPECT_TRUE(grey(before->at(wx + 270, wy + 300)));
  EXPECT_FALSE(grey(before->at(wx + 285, wy + 300)));
  EXPECT_FALSE(grey(before->at(wx + 740, wy + 300)));
  EXPECT_TRUE(grey(before->at(wx + 755, wy + 300)));

  // A drag of 50 by 30 window pixels moves the picture with the pointer.
  Ran dragged = drag(wid, 400, 300, 450, 330);
  ASSERT_EQ(dragged.exit_code, 0);
  auto after = screenshot();
  ASSERT_TRUE(after);
  EXPECT_TRUE(grey(after->at(wx + 320, wy + 300)));
  EXPECT_FALSE(grey(after->at(wx + 335, wy + 300)));
  render::Rgba was = before->at(wx + 400, wy + 250), now = after->at(wx + 450, wy + 280);
  EXPECT_LE(std::abs(was.r - now.r) + std::abs(was.g - now.g) + std::abs(was.b - now.b), 6);

  run({"xdotool", "key", "--window", wid, "BackSpace"});
  EXPECT_TRUE(reap(pid, 5000)) << "the program did not end on Backspace";
  std::filesystem::remove_all(dir);
}

TEST(Window, SketchingOnScreenShrinksTheWindowToAStripShowingTheRoom) {
  NEEDS_X();
  std::string dir = testing_app::temp_folder("window");

  // Waits for the window to show the work room, not for a time.
  std::string why;
  const auto program = start_program({PICTAVINE_BINARY, "--workdir", dir}, &why);
  ASSERT_TRUE(program) << why;
  const pid_t pid = program->pid;
  const std::string& wid = program->wid;
  // The menu's right arrow seven times to item 7, then its middle box.
  for (int i = 0; i < 7; ++i) click(wid, 334, 16);
  click(wid, 244, 16);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Ran geometry = run({"xdotool", "getwindowgeometry", wid});
  EXPECT_NE(geometry.output.find("1024x192"), std::string::npos) << geometry.output;
  int wx = 0, wy = 0;
  ASSERT_TRUE(window_origin(wid, wx, wy));
  // The bar, stretched four times, is 128 of the room's 720 rows: 34 of the strip's 192.
  auto strip = screenshot();
  ASSERT_TRUE(strip);
  const render::Rgba bar{0x28, 0x2F, 0x3A, 255};
  EXPECT_TRUE(near(strip->at(wx + 1021, wy + 20), bar));
  EXPECT_TRUE(grey(strip->at(wx + 1021, wy + 36)));
  EXPECT_TRUE(grey(strip->at(wx + 500, wy + 190)));

  // The middle box's row is now 9 pixels high: a click there switches sketching off.
  click(wid, 244, 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  geometry = run({"xdotool", "getwindowgeometry", wid});
  EXPECT_NE(geometry.output.find("1024x720"), std::string::npos) << geometry.output;

  run({"xdotool", "key", "--window", wid, "BackSpace"});
  EXPECT_TRUE(reap(pid, 5000)) << "the program did not end on Backspace";
  std::filesystem::remove_all(dir);
}
