// The program in its real window under Xvfb: a layer dragged with the pointer
// moves on screen by exactly the drag.

#include <gtest/gtest.h>

#include <filesystem>

#include "test_app.h"
#include "xvfb_harness.h"

using namespace xvfb_harness;

namespace {

constexpr render::Rgba kRoomGrey{0xE4, 0xE4, 0xE4, 255};

bool grey(render::Rgba p) {
  return std::abs(p.r - kRoomGrey.r) <= 2 && std::abs(p.g - kRoomGrey.g) <= 2 &&
         std::abs(p.b - kRoomGrey.b) <= 2;
}

}  // namespace

TEST(Window, DraggingTheBackgroundMovesItOnScreen) {
  for (const char* tool : {"Xvfb", "xdotool", "import"})
    if (!in_path(tool)) GTEST_SKIP() << tool << " is not installed";
  Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  std::string dir = testing_app::temp_folder("window");

  pid_t pid = -1;
  ASSERT_EQ(desktop::spawn({PICTAVINE_BINARY, "--workdir", dir}, pid), 0);
  std::string wid = wait_for_window("Pictavine");
  ASSERT_FALSE(wid.empty()) << "no window appeared";
  int wx = 0, wy = 0;
  ASSERT_TRUE(window_origin(wid, wx, wy));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the start room's 25 frames

  // The background (600 x 400) stands centred at (512, 376): from x 212 to 811.
  auto before = screenshot();
  ASSERT_TRUE(before);
  EXPECT_FALSE(grey(before->at(wx + 230, wy + 300)));
  EXPECT_TRUE(grey(before->at(wx + 830, wy + 300)));

  Ran dragged = drag(wid, 300, 250, 340, 280);
  ASSERT_EQ(dragged.exit_code, 0);
  auto after = screenshot();
  ASSERT_TRUE(after);
  // Moved right by 40 and down by 30: its left edge is now at 252, its right edge at 851.
  EXPECT_TRUE(grey(after->at(wx + 230, wy + 300)));
  EXPECT_FALSE(grey(after->at(wx + 830, wy + 300)));
  EXPECT_TRUE(grey(after->at(wx + 251, wy + 300)));
  EXPECT_FALSE(grey(after->at(wx + 253, wy + 300)));
  EXPECT_TRUE(grey(after->at(wx + 300, wy + 205)));  // the old top edge (176) moved to 206
  EXPECT_FALSE(grey(after->at(wx + 300, wy + 208)));
  // What was at one point is now 40 to the right and 30 lower.
  render::Rgba was = before->at(wx + 400, wy + 300), now = after->at(wx + 440, wy + 330);
  EXPECT_LE(std::abs(was.r - now.r) + std::abs(was.g - now.g) + std::abs(was.b - now.b), 6);

  // Backspace ends the program.
  run({"xdotool", "key", "--window", wid, "BackSpace"});
  EXPECT_TRUE(reap(pid, 5000)) << "the program did not end on Backspace";
  std::filesystem::remove_all(dir);
}
