// The last work in the real window under Xvfb, driven by xdotool at human
// speed: work, Backspace, start again, Ctrl+Z, and the window shows what it
// showed before Backspace, pixel for pixel.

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

// A key tapped for about a tenth of a second, with `held` (e.g. "ctrl") around it when given.
void tap(const std::string& wid, const char* key, const char* held = nullptr) {
  std::vector<std::string> argv = {"xdotool"};
  if (held) argv.insert(argv.end(), {"keydown", "--window", wid, held, "sleep", "0.15"});
  argv.insert(argv.end(), {"keydown", "--window", wid, key, "sleep", "0.1", "keyup", "--window", wid, key});
  if (held) argv.insert(argv.end(), {"sleep", "0.1", "keyup", "--window", wid, held});
  argv.insert(argv.end(), {"sleep", "0.4"});
  run(argv);
}

// The pointer off the top bar, whose tooltips follow where it rests, not the work.
void away(const std::string& wid) {
  run({"xdotool", "mousemove", "--window", wid, "1000", "700", "sleep", "0.2"});
}

}  // namespace

TEST(WindowLastWork, CtrlZAfterBackspaceAndAStartShowsTheWorkAgain) {
  NEEDS_X();
  std::string dir = testing_app::temp_folder("window-lastwork");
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
  const std::vector<std::string> argv = {PICTAVINE_BINARY, "--workdir", dir, "--scale", "1"};

  std::string why, before, start;
  {
    const auto program = start_program(argv, &why);
    ASSERT_TRUE(program) << why;
    const std::string& wid = program->wid;
    start = window_pixels(*program);
    ASSERT_EQ(drag(wid, 300, 250, 380, 300).exit_code, 0);  // the start's picture moved
    click(wid, 16, 16);                                     // load the background
    click(wid, 72, 48);                                     // the single-picture button: the photo
    pause_ms(500);
    ASSERT_EQ(drag(wid, 512, 376, 600, 420).exit_code, 0);  // the photo moved
    click(wid, 184 + 140, 16);                              // the menu on Blur
    click(wid, 184 + 60, 16);                               // blur on
    away(wid);
    pause_ms(2500);  // every notice gone
    before = window_pixels(*program);
    ASSERT_FALSE(before.empty());
    EXPECT_NE(before, start);
    tap(wid, "BackSpace");
    ASSERT_TRUE(reap(program->pid, 5000)) << "the program did not end on Backspace";
  }
  ASSERT_TRUE(std::filesystem::exists(dir + "/lastwork.txt"));

  const auto program = start_program(argv, &why);
  ASSERT_TRUE(program) << why;
  const std::string& wid = program->wid;
  // The start as any start, under the offer's notice.
  EXPECT_NE(window_pixels(*program), before);
  away(wid);
  tap(wid, "z", "ctrl");
  pause_ms(500);
  EXPECT_TRUE(window_pixels(*program) == before) << "the window does not show the work as it was";
  tap(wid, "BackSpace");
  EXPECT_TRUE(reap(program->pid, 5000)) << "the program did not end on Backspace";
  std::filesystem::remove_all(dir);
}
