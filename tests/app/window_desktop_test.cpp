// The desktop's ways in the real window under Xvfb: pictures named on the
// command line, a file dropped on the window, a window resized to twice the
// room, and work recorded in the window replayed headless.

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/rooms.h"
#include "layers/layer.h"
#include "platform/picture_files.h"
#include "platform/sdl2/sdl_window.h"
#include "render/image_io.h"
#include "test_app.h"
#include "xvfb_harness.h"

using namespace xvfb_harness;
namespace fs = std::filesystem;

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool near(render::Rgba a, render::Rgba b) {
  return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

// One colour, with a green first column so a mirrored picture shows.
std::string write_picture(const std::string& path, int w, int h, render::Colour c) {
  render::Bitmap b(w, h);
  b.fill(c);
  for (int y = 0; y < h; ++y) b.set(0, y, render::rgba_from_colour(0x00FF00));
  EXPECT_TRUE(platform::write_png_file(path, b, b.rect()));
  return path;
}

// A click at human speed, in window pixels.
void click(const std::string& wid, int x, int y) {
  run({"xdotool", "mousemove", "--window", wid, std::to_string(x), std::to_string(y), "sleep", "0.1",
       "mousedown", "1", "sleep", "0.12", "mouseup", "1", "sleep", "0.3"});
}

// The window's pixels, from a screenshot.
struct Shown {
  Screen screen;
  int x = 0, y = 0;
  // Black outside the screen.
  render::Rgba at(int wx, int wy) const {
    const int sx = x + wx, sy = y + wy;
    if (sx < 0 || sy < 0 || sx >= screen.w || sy >= screen.h) return {0, 0, 0, 255};
    return screen.at(sx, sy);
  }
};
std::optional<Shown> window_shot(const std::string& wid) {
  Shown s;
  if (!window_origin(wid, s.x, s.y)) return std::nullopt;
  auto shot = screenshot();
  if (!shot) return std::nullopt;
  s.screen = std::move(*shot);
  return s;
}

const render::Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGrey{0xE4, 0xE4, 0xE4, 255};

}  // namespace

TEST(DesktopWindow, TwoFileNamesShowBothLayers) {
  NEEDS_X();
  std::string dir = testing_app::temp_folder("desktop");
  write_picture(dir + "/back.png", 300, 200, 0x0000FF);
  write_picture(dir + "/fore.png", 120, 80, 0xFF0000);
  // Waits for the window to show the work room, not for a time.
  std::string why;
  const auto program =
      start_program({PICTAVINE_BINARY, "--workdir", dir, dir + "/back.png", dir + "/fore.png"}, &why);
  ASSERT_TRUE(program) << why;
  const pid_t pid = program->pid;
  const std::string& wid = program->wid;
  auto s = window_shot(wid);
  ASSERT_TRUE(s);
  // The background from (362, 276) to (661, 475), its green first column at x 362;
  // the foreground over it from (580, 380) to (699, 459).
  EXPECT_TRUE(near(s->at(400, 300), kRed));
  EXPECT_TRUE(near(s->at(650, 300), kRed));
  EXPECT_TRUE(near(s->at(362, 300), render::Rgba{0, 255, 0, 255}));
  EXPECT_TRUE(near(s->at(361, 300), kGrey));
  EXPECT_TRUE(near(s->at(690, 450), kBlue));
  EXPECT_TRUE(near(s->at(580, 450), render::Rgba{0, 255, 0, 255}));
  EXPECT_TRUE(near(s->at(690, 470), kGrey));
  run({"xdotool", "key", "--window", wid, "BackSpace"});
  EXPECT_TRUE(reap(pid, 5000)) << "the program did not end on Backspace";
  fs::remove_all(dir);
}

TEST(DesktopWindow, AFileDroppedOnTheWindowLoadsIntoTheEditedLayer) {
  NEEDS_X();
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  std::string dir = testing_app::temp_folder("desktop");
  const std::string dropped = write_picture(dir + "/dropped picture.png", 160, 120, 0xFF0000);
  // The program in this process, so the test can put the drop into SDL's own queue.
  std::unique_ptr<platform::Window> window = platform::sdl2::open_window("Pictavine", {1024, 720});
  ASSERT_NE(window, nullptr) << SDL_GetError();
  keep_gl_driver_loaded();
  platform::headless::SimSystem system(0, {1280, 800}, dir);
  platform::headless::ScriptedDialogs dialogs(system);
  core::App app(platform::Services{window.get(), &dialogs, &system, platform::installed_screen_library()},
                dir);
  app::register_program(app);
  app.engine.start("startroom");
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      std::vector<platform::InputEvent> events;
      window->poll(events);
      for (const auto& e : events) app.engine.input().queue(e);
      app.engine.run_frame();
      window->present(app.engine.renderer().screen(), {1024, 720});
      pause_ms(16);
    }
  };
  frames(30);
  ASSERT_EQ(app.engine.room(), "alpharm1");
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  drop.drop.file = SDL_strdup(dropped.c_str());
  drop.drop.windowID = 1;
  ASSERT_EQ(SDL_PushEvent(&drop), 1);
  frames(10);
  auto* back = app.engine.find_as<layers::Layer>("base_picture");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sprite->frame_width(), 160);
  EXPECT_EQ(app.st.pic2, dropped);
  // On screen: the dropped picture at the background's place, (432, 316) to (591, 435).
  Ran found = run({"xdotool", "search", "--name", "Pictavine"});
  std::string wid = found.output.substr(0, found.output.find('\n'));
  auto s = window_shot(wid);
  ASSERT_TRUE(s);
  EXPECT_TRUE(near(s->at(500, 330), kBlue));
  EXPECT_TRUE(near(s->at(432, 330), render::Rgba{0, 255, 0, 255}));
  EXPECT_TRUE(near(s->at(431, 330), kGrey));
  fs::remove_all(dir);
}

TEST(DesktopWindow, AWindowResizedToTwiceTheRoomShowsTheFrameTwiceAsLargeAndClicksStillLand) {
  NEEDS_X("2560x1600x24");
  std::string dir = testing_app::temp_folder("desktop");
  // Waits for the window to show the work room, not for a time.
  std::string why;
  const auto program = start_program({PICTAVINE_BINARY, "--workdir", dir, "--scale", "1"}, &why);
  ASSERT_TRUE(program) << why;
  const pid_t pid = program->pid;
  const std::string& wid = program->wid;
  Ran geometry = run({"xdotool", "getwindowgeometry", wid});
  EXPECT_NE(geometry.output.find("1024x720"), std::string::npos) << geometry.output;
  // The background's load button opens the load bar; pressed again, the bar goes.
  click(wid, 16, 16);
  pause_ms(300);
  auto small = window_shot(wid);
  ASSERT_TRUE(small);
  click(wid, 16, 16);
  pause_ms(300);
  auto closed = window_shot(wid);
  ASSERT_TRUE(closed);
  // The bar lies under the top bar at (0, 32); the room's grey is there without it.
  EXPECT_FALSE(near(small->at(40, 48), kGrey));
  EXPECT_TRUE(near(closed->at(40, 48), kGrey));

  // Moved to the screen's corner first, so the larger window stays on the screen.
  run({"xdotool", "windowmove", "--sync", wid, "0", "0"});
  run({"xdotool", "windowsize", "--sync", wid, "2048", "1440"});
  pause_ms(500);
  geometry = run({"xdotool", "getwindowgeometry", wid});
  EXPECT_NE(geometry.output.find("2048x1440"), std::string::npos) << geometry.output;
  // The same control at twice the place: the bar opens again.
  click(wid, 32, 32);
  pause_ms(300);
  auto large = window_shot(wid);
  ASSERT_TRUE(large);
  // Every room pixel is a sharp 2 x 2 square of the pixel shown before.
  int differ = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1024; ++x) {
      const render::Rgba want = small->at(x, y);
      for (int d = 0; d < 4; ++d) differ += !(large->at(2 * x + d % 2, 2 * y + d / 2) == want);
    }
  EXPECT_EQ(differ, 0) << "window pixels that are not the room pixel twice as large";
  run({"xdotool", "key", "--window", wid, "BackSpace"});
  EXPECT_TRUE(reap(pid, 5000)) << "the program did not end on Backspace";
  fs::remove_all(dir);
}

TEST(DesktopWindow, WorkRecordedInTheWindowReplaysHeadlessToTheSameFrameAndFile) {
  NEEDS_X("2560x1600x24");
  std::string dir = testing_app::temp_folder("desktop");
  const std::string photo = dir + "/photo.png", saved = dir + "/work.png", script = dir + "/work.script";
  render::Bitmap pic(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      pic.set(x, y,
              {static_cast<std::uint8_t>(x * 255 / 299), static_cast<std::uint8_t>(y * 255 / 199),
               static_cast<std::uint8_t>((x / 30 + y / 20) % 2 ? 220 : 40), 255});
  ASSERT_TRUE(platform::write_png_file(photo, pic, pic.rect()));
  // The stand-in dialog: a save dialog answers one path, an open dialog another.
  fs::create_directories(dir + "/bin");
  std::string fake = dir + "/bin/zenity";
  std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = \"--save\" ] && { echo '" << saved
                      << "'; exit 0; }; done\necho '" << photo << "'\n";
  chmod(fake.c_str(), 0755);
  ScopedEnv path("PATH", dir + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : ""));

  // On this large screen the window opens at twice the room: every place below is doubled.
  // Waits for the window to show the work room, not for a time.
  std::string why;
  const auto program = start_program({PICTAVINE_BINARY, "--workdir", dir, "--record", script}, &why);
  ASSERT_TRUE(program) << why;
  const pid_t pid = program->pid;
  const std::string& wid = program->wid;
  Ran geometry = run({"xdotool", "getwindowgeometry", wid});
  EXPECT_NE(geometry.output.find("2048x1440"), std::string::npos) << geometry.output;
  click(wid, 32, 32);   // load the background
  click(wid, 144, 96);  // the single-picture button: the dialog answers photo.png
  drag(wid, 800, 600, 880, 660);
  click(wid, 668, 32);  // the menu's right arrow: Blur
  click(wid, 488, 32);  // the middle box: blur on
  run({"xdotool", "keydown", "--window", wid, "Up", "sleep", "1", "keyup", "--window", wid, "Up"});
  pause_ms(300);
  click(wid, 320, 32);  // the save button: both layers
  click(wid, 80, 98);   // the save bar: the dialog answers work.png
  pause_ms(3000);       // the notice comes and goes
  auto live = window_shot(wid);
  run({"xdotool", "key", "--window", wid, "BackSpace"});
  EXPECT_TRUE(reap(pid, 5000)) << "the program did not end on Backspace";
  ASSERT_TRUE(live);
  std::ifstream live_file(saved, std::ios::binary);
  const std::string live_bytes((std::istreambuf_iterator<char>(live_file)), {});
  ASSERT_FALSE(live_bytes.empty()) << "nothing was saved";
  ASSERT_TRUE(fs::exists(script)) << "no recording was written";
  ASSERT_FALSE(fs::exists(script + ".recording"));
  fs::remove(saved);

  // The replay, with a picture of its last frame.
  std::ifstream in(script);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::ofstream(dir + "/replay.script") << text << "shot replay.png\n";
  Ran replay = run({PICTAVINE_BINARY, "--headless", "--workdir", dir, "--script", dir + "/replay.script"},
                   std::chrono::seconds(60));
  ASSERT_EQ(replay.exit_code, 0) << replay.output << "\n" << text;
  auto last = platform::load_image_file(dir + "/replay.png");
  ASSERT_TRUE(last);
  ASSERT_EQ(last->width(), 1024);
  ASSERT_EQ(last->height(), 720);
  int differ = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1024; ++x) differ += !(last->get(x, y) == live->at(2 * x, 2 * y));
  EXPECT_EQ(differ, 0) << "the replay's last frame differs from the window's";
  std::ifstream replayed_file(saved, std::ios::binary);
  const std::string replayed((std::istreambuf_iterator<char>(replayed_file)), {});
  EXPECT_EQ(replayed, live_bytes) << "the replay saved another file";
  // The work really happened: the moved background and the foreground were saved, with
  // the blur held on Up; the dialogs' answers are in the script.
  auto img = platform::load_image_file(saved);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 338);
  EXPECT_EQ(img->height(), 214);
  EXPECT_NE(text.find("keydown 38"), std::string::npos) << text;
  EXPECT_NE(text.find("answer open " + photo), std::string::npos) << text;
  EXPECT_NE(text.find("answer save " + saved), std::string::npos) << text;
  fs::remove_all(dir);
}
