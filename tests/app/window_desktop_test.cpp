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
#include "platform/atomic_file.h"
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
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_FALSE(platform::is_temporary_name(e.path().filename().string())) << "left behind: " << e.path();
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

// Work recorded with keys the program does not use (punctuation), a picture and
// a save in folders whose names hold blanks and a quote: the recording replays
// headless to the same last frame and file, and its first line, run by the
// shell, replays it too.
TEST(DesktopWindow, RecordingsWithAnyKeysAndAwkwardPathsReplay) {
  NEEDS_X("2560x1600x24");
  const std::string dir = testing_app::temp_folder("desktop rec");
  const std::string pictures = dir + "/my pictures", script = dir + "/it's recorded.script";
  fs::create_directories(pictures);
  const std::string photo = write_picture(pictures + "/photo 1.png", 260, 180, 0xFF8000);
  const std::string saved = pictures + "/work 1.png";
  // The stand-in save dialog answers a name with a blank, after a while.
  fs::create_directories(dir + "/bin");
  std::ofstream(dir + "/bin/zenity") << "#!/bin/sh\nsleep 1\necho '" << saved << "'\n";
  chmod((dir + "/bin/zenity").c_str(), 0755);
  ScopedEnv path("PATH", dir + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : ""));

  // Waits for the window to show the work room, not for a time.
  std::string why;
  const auto program = start_program({PICTAVINE_BINARY, "--workdir", dir, "--record", script, photo}, &why);
  ASSERT_TRUE(program) << why;
  const pid_t pid = program->pid;
  const std::string& wid = program->wid;
  // Keys the program has no use for, each tapped for about 100 ms.
  for (const char* key : {"period", "minus", "slash", "comma", "semicolon", "bracketleft", "apostrophe"})
    run({"xdotool", "keydown", "--window", wid, key, "sleep", "0.1", "keyup", "--window", wid, key, "sleep",
         "0.15"});
  drag(wid, 800, 600, 900, 640);
  click(wid, 320, 32);  // the save button: both layers
  click(wid, 80, 98);   // the save bar: the dialog answers "work 1.png"
  // A key pressed while the dialog is open and released after it closed:
  // only its release reaches the window.
  run({"xdotool", "keydown", "--window", wid, "period", "sleep", "2", "keyup", "--window", wid, "period"});
  pause_ms(3000);
  auto live = window_shot(wid);
  run({"xdotool", "key", "--window", wid, "BackSpace"});
  EXPECT_TRUE(reap(pid, 5000)) << "the program did not end on Backspace";
  ASSERT_TRUE(live);
  std::ifstream live_file(saved, std::ios::binary);
  const std::string live_bytes((std::istreambuf_iterator<char>(live_file)), {});
  ASSERT_FALSE(live_bytes.empty()) << "nothing was saved";
  std::ifstream in(script);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  for (const char* line : {"keydown 46", "keyup 46", "keydown 45", "keydown 47", "keydown 44", "keydown 59"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " not recorded:\n" << text;
  const std::size_t answer = text.find("answer save");
  ASSERT_NE(answer, std::string::npos) << text;
  EXPECT_NE(text.find("keyup 46", answer), std::string::npos) << "the release after the dialog:\n" << text;
  EXPECT_EQ(text.find("keydown 46", answer), std::string::npos) << "a press seen during the dialog:\n"
                                                                << text;
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_FALSE(platform::is_temporary_name(e.path().filename().string())) << "left behind: " << e.path();

  // Headless, with a picture of its last frame.
  fs::remove(saved);
  std::ofstream(dir + "/replay.script") << text << "shot replay.png\n";
  Ran replay =
      run({PICTAVINE_BINARY, "--headless", "--workdir", dir, "--script", dir + "/replay.script", photo},
          std::chrono::seconds(60));
  ASSERT_EQ(replay.exit_code, 0) << replay.output << "\n" << text;
  auto last = platform::load_image_file(dir + "/replay.png");
  ASSERT_TRUE(last);
  int differ = 0;
  for (int y = 0; y < last->height(); ++y)
    for (int x = 0; x < last->width(); ++x) differ += !(last->get(x, y) == live->at(2 * x, 2 * y));
  EXPECT_EQ(differ, 0) << "the replay's last frame differs from the window's";
  std::ifstream replayed_file(saved, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(replayed_file)), {}), live_bytes)
      << "the replay saved another file";

  // The first line, without its "# ", in the shell.
  fs::remove(saved);
  const std::string first = text.substr(0, text.find('\n'));
  ASSERT_EQ(first.rfind("# ", 0), 0u) << first;
  Ran shell = run({"/bin/sh", "-c", first.substr(2)}, std::chrono::seconds(60));
  EXPECT_EQ(shell.exit_code, 0) << first << "\n" << shell.output;
  std::ifstream again(saved, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), live_bytes)
      << "the shell's replay saved another file";
  if (!std::getenv("KEEPREC")) fs::remove_all(dir);
}

// A recording killed half-way leaves the earlier recording whole; the next
// start that replays it or records there removes the temporary it left.
TEST(DesktopWindow, AKilledRecordingKeepsTheEarlierOne) {
  NEEDS_X();
  const std::string dir = testing_app::temp_folder("desktop");
  const std::string script = dir + "/work.script", earlier = "# the earlier recording\nframes 3\n";
  std::ofstream(script) << earlier;
  auto temporaries = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (platform::is_temporary_name(e.path().filename().string())) names.push_back(e.path().filename());
    return names;
  };
  auto killed_recording = [&] {
    pid_t pid = -1;
    EXPECT_EQ(desktop::spawn({PICTAVINE_BINARY, "--workdir", dir + "/work", "--record", script}, pid), 0);
    const std::string wid = wait_for_window("Pictavine");
    EXPECT_FALSE(wid.empty()) << "no window appeared";
    click(wid, 500, 400);
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(reap(pid, 5000));
    EXPECT_EQ(temporaries().size(), 1u) << "the killed recording's temporary";
    std::ifstream in(script);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), earlier);
  };

  // The next start replays the earlier recording.
  killed_recording();
  Ran replay = run({PICTAVINE_BINARY, "--headless", "--workdir", dir + "/work", "--script", script});
  EXPECT_EQ(replay.exit_code, 0) << replay.output;
  EXPECT_TRUE(temporaries().empty());

  // The next start records again, and ends properly.
  killed_recording();
  const std::vector<std::string> left = temporaries();
  pid_t pid = -1;
  ASSERT_EQ(desktop::spawn({PICTAVINE_BINARY, "--workdir", dir + "/work", "--record", script}, pid), 0);
  const std::string wid = wait_for_window("Pictavine");
  ASSERT_FALSE(wid.empty()) << "no window appeared";
  const std::vector<std::string> now = temporaries();  // only the running recording's own
  for (const std::string& name : left) EXPECT_EQ(std::count(now.begin(), now.end(), name), 0) << name;
  pause_ms(1500);  // the start room's 25 frames
  run({"xdotool", "key", "--window", wid, "BackSpace"});
  EXPECT_TRUE(reap(pid, 5000)) << "the program did not end on Backspace";
  EXPECT_TRUE(temporaries().empty());
  // Ended properly, the new recording took the name.
  std::ifstream replaced(script);
  const std::string text((std::istreambuf_iterator<char>(replaced)), {});
  EXPECT_NE(text.find("--headless --script"), std::string::npos) << text;
  fs::remove_all(dir);
}
