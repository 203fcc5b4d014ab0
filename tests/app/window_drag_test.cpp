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
  NEEDS_X();
  std::string dir = testing_app::temp_folder("window");

  // Waits for the window to show the work room, not for a time.
  std::string why;
  const auto program = start_program({PICTAVINE_BINARY, "--workdir", dir}, &why);
  ASSERT_TRUE(program) << why;
  const pid_t pid = program->pid;
  const std::string& wid = program->wid;
  const int wx = program->x, wy = program->y;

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
