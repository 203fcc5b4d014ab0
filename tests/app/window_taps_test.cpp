// Key taps at human length in the real window under Xvfb: a tap of 120 ms
// lasts several frames, and each held step still steps exactly once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/picture_files.h"
#include "render/image_io.h"
#include "test_app.h"
#include "xvfb_harness.h"

using namespace xvfb_harness;
namespace fs = std::filesystem;

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A click at human speed, in window pixels.
void click(const std::string& wid, int x, int y) {
  run({"xdotool", "mousemove", "--window", wid, std::to_string(x), std::to_string(y), "sleep", "0.1",
       "mousedown", "1", "sleep", "0.12", "mouseup", "1", "sleep", "0.3"});
}

// A key tap of 120 ms.
void tap(const std::string& wid, const char* key) {
  run({"xdotool", "keydown", "--window", wid, key, "sleep", "0.12", "keyup", "--window", wid, key, "sleep",
       "0.3"});
}

// The screen with the window's place on it.
struct Shown {
  Screen screen;
  int x = 0, y = 0;
};
std::optional<Shown> window_shot(const std::string& wid) {
  Shown s;
  if (!window_origin(wid, s.x, s.y)) return std::nullopt;
  auto shot = screenshot();
  if (!shot) return std::nullopt;
  s.screen = std::move(*shot);
  return s;
}

// The menu at (184, 0): its left arrow, middle box and right arrow.
constexpr int kMenuLeft = 200, kMenuBox = 264, kMenuRight = 328, kBarRow = 16;

}  // namespace

TEST(Window, TapsOf120MillisecondsStepTheLevelTheRateAndThePenOnce) {
  NEEDS_X();
  std::string dir = testing_app::temp_folder("window-taps");
  const std::string script = dir + "/taps.script";

  // Waits for the window to show the work room, not for a time.
  std::string why;
  const auto program =
      start_program({PICTAVINE_BINARY, "--workdir", dir, "--scale", "1", "--record", script}, &why);
  ASSERT_TRUE(program) << why;
  const pid_t pid = program->pid;
  const std::string& wid = program->wid;

  // The sketch effect: the pen from the picker, one Up.
  for (int i = 0; i < 7; ++i) click(wid, kMenuRight, kBarRow);
  run({"xdotool", "mousemove", "--window", wid, "400", "300", "sleep", "0.2"});
  tap(wid, "space");
  tap(wid, "Return");
  tap(wid, "Up");
  tap(wid, "End");
  // The settings page: the scale panel's rate, one Up.
  for (int i = 0; i < 4; ++i) click(wid, kMenuRight, kBarRow);
  click(wid, kMenuBox, kBarRow);
  tap(wid, "Up");      // onto the last row
  tap(wid, "Return");  // the panel opens
  click(wid, 120, 116);
  tap(wid, "Up");
  // The colorizer: its level, one Left.
  for (int i = 0; i < 3; ++i) click(wid, kMenuLeft, kBarRow);
  click(wid, kMenuBox, kBarRow);
  pause_ms(500);
  tap(wid, "Left");
  pause_ms(300);
  auto live = window_shot(wid);
  run({"xdotool", "key", "--window", wid, "BackSpace"});
  EXPECT_TRUE(reap(pid, 5000)) << "the program did not end on Backspace";
  ASSERT_TRUE(live);
  ASSERT_TRUE(fs::exists(script)) << "no recording was written";

  // The recording holds each tap as it reached the program, frame by frame;
  // replayed up to Backspace, it shows what the window had done.
  std::ifstream in(script);
  std::string text((std::istreambuf_iterator<char>(in)), {}), line, replay;
  std::istringstream lines(text);
  while (std::getline(lines, line) && line != "keydown 8") replay += line + "\n";
  replay += "expect wideload = 2\nexpect sclrate = 0.0024\nexpect trim = 240\nshot replay.png\n";
  std::ofstream(dir + "/replay.script") << replay;
  Ran replayed = run({PICTAVINE_BINARY, "--headless", "--workdir", dir, "--script", dir + "/replay.script"},
                     std::chrono::seconds(60));
  EXPECT_EQ(replayed.exit_code, 0) << replayed.output << "\n" << text;
  // The window showed the same frame: the level written in the menu's arrow cell.
  auto last = platform::load_image_file(dir + "/replay.png");
  ASSERT_TRUE(last);
  int differ = 0;
  for (int y = 0; y < last->height(); ++y)
    for (int x = 0; x < last->width(); ++x)
      differ += !(last->get(x, y) == live->screen.at(live->x + x, live->y + y));
  EXPECT_EQ(differ, 0) << "the window's last frame differs from the replay's";
  fs::remove_all(dir);
}
