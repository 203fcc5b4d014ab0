// Undo in the real window under Xvfb, driven by xdotool at human speed: a
// drag, blur switched on and a picture loaded, then Ctrl+Z three times, and
// the window shows the start again, pixel for pixel.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/picture_files.h"
#include "test_app.h"
#include "xvfb_harness.h"

using namespace xvfb_harness;

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A click held as a person holds it, in window pixels.
void click(const std::string& wid, int x, int y) {
  run({"xdotool", "mousemove", "--window", wid, std::to_string(x), std::to_string(y), "sleep", "0.1",
       "mousedown", "1", "sleep", "0.12", "mouseup", "1", "sleep", "0.3"});
}

// Ctrl held, the letter tapped for about a tenth of a second.
void ctrl_tap(const std::string& wid, const char* letter) {
  run({"xdotool", "keydown", "--window", wid,   "ctrl",  "sleep",    "0.15", "keydown", "--window",
       wid,       letter,    "sleep",    "0.1", "keyup", "--window", wid,    letter,    "sleep",
       "0.1",     "keyup",   "--window", wid,   "ctrl",  "sleep",    "0.4"});
}

// The window's pixels, as straight R, G, B bytes row after row.
}  // namespace

TEST(WindowUndo, ThreeCtrlZAfterADragABlurAndALoadShowTheStartAgain) {
  NEEDS_X();
  std::string dir = testing_app::temp_folder("window-undo");
  const std::string photo = dir + "/photo.png";
  render::Bitmap pic(200, 150);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x)
      pic.set(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 255 / 149), 90, 255});
  ASSERT_TRUE(platform::write_png_file(photo, pic, pic.rect()));
  // The stand-in open dialog answers the photo.
  std::filesystem::create_directories(dir + "/bin");
  std::ofstream(dir + "/bin/zenity") << "#!/bin/sh\necho '" << photo << "'\n";
  chmod((dir + "/bin/zenity").c_str(), 0755);
  ScopedEnv path("PATH", dir + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : ""));

  std::string why;
  const auto program = start_program({PICTAVINE_BINARY, "--workdir", dir, "--scale", "1"}, &why);
  ASSERT_TRUE(program) << why;
  const std::string& wid = program->wid;
  // The menu on Blur first: undo gives back the work, not the menu's item.
  click(wid, 184 + 140, 16);
  pause_ms(500);
  const std::string start = window_pixels(*program);
  ASSERT_FALSE(start.empty());

  std::vector<std::string> shown;
  ASSERT_EQ(drag(wid, 300, 250, 380, 300).exit_code, 0);
  pause_ms(300);
  shown.push_back(window_pixels(*program));
  click(wid, 184 + 60, 16);  // the middle box: blur on
  pause_ms(300);
  shown.push_back(window_pixels(*program));
  click(wid, 16, 16);  // load the background
  click(wid, 72, 48);  // the single-picture button: the dialog answers the photo
  pause_ms(500);
  shown.push_back(window_pixels(*program));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_NE(shown[i], start) << "step " << i << " changed nothing";
    if (i > 0) {
      EXPECT_NE(shown[i], shown[i - 1]) << "step " << i << " changed nothing";
    }
  }

  for (int i = 0; i < 3; ++i) ctrl_tap(wid, "z");
  pause_ms(2500);  // the last notice comes and goes
  EXPECT_TRUE(window_pixels(*program) == start) << "the window does not show the start again";
  // Ctrl+Y does the drag again.
  ctrl_tap(wid, "y");
  pause_ms(2500);
  EXPECT_TRUE(window_pixels(*program) == shown[0]) << "redo does not show the drag again";

  run({"xdotool", "key", "--window", wid, "BackSpace"});
  EXPECT_TRUE(reap(program->pid, 5000)) << "the program did not end on Backspace";
  std::filesystem::remove_all(dir);
}
