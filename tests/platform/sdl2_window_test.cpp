#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/desktop/process.h"
#include "platform/keys.h"
#include "platform/sdl2/sdl_window.h"
#include "xvfb_harness.h"

using namespace platform;
namespace fs = std::filesystem;
using namespace xvfb_harness;

// ---- Mappings, no display needed -------------------------------------------

TEST(Sdl2Keys, MapToTheProgramsCodes) {
  using sdl2::key_code_from_sdl;
  EXPECT_EQ(key_code_from_sdl(SDLK_BACKSPACE), 8);
  EXPECT_EQ(key_code_from_sdl(SDLK_RETURN), 13);
  EXPECT_EQ(key_code_from_sdl(SDLK_KP_ENTER), 13);
  EXPECT_EQ(key_code_from_sdl(SDLK_ESCAPE), 27);
  EXPECT_EQ(key_code_from_sdl(SDLK_SPACE), 32);
  EXPECT_EQ(key_code_from_sdl(SDLK_END), 35);
  EXPECT_EQ(key_code_from_sdl(SDLK_LEFT), 37);
  EXPECT_EQ(key_code_from_sdl(SDLK_UP), 38);
  EXPECT_EQ(key_code_from_sdl(SDLK_RIGHT), 39);
  EXPECT_EQ(key_code_from_sdl(SDLK_DOWN), 40);
  EXPECT_EQ(key_code_from_sdl(SDLK_a), 'A');
  EXPECT_EQ(key_code_from_sdl(SDLK_z), 'Z');
  EXPECT_EQ(key_code_from_sdl(SDLK_0), '0');
  EXPECT_EQ(key_code_from_sdl(SDLK_9), '9');
  EXPECT_EQ(key_code_from_sdl(SDLK_KP_0), '0');
  EXPECT_EQ(key_code_from_sdl(SDLK_KP_1), '1');
  EXPECT_EQ(key_code_from_sdl(SDLK_KP_9), '9');
  EXPECT_EQ(key_code_from_sdl(SDLK_TAB), 9);
  EXPECT_EQ(key_code_from_sdl(SDLK_F1), 112);  // the manual
  EXPECT_EQ(key_code_from_sdl(SDLK_F2), -1);
  // Punctuation comes as its character, except where that is another key's code.
  EXPECT_EQ(key_code_from_sdl(SDLK_PERIOD), '.');
  EXPECT_EQ(key_code_from_sdl(SDLK_MINUS), '-');
  EXPECT_EQ(key_code_from_sdl(SDLK_SLASH), '/');
  for (int shares_a_code : {SDLK_HASH, SDLK_PERCENT, SDLK_AMPERSAND, SDLK_QUOTE, SDLK_LEFTPAREN})
    EXPECT_EQ(key_code_from_sdl(shares_a_code), -1) << shares_a_code;
  // Either Shift and either Ctrl, for the undo and redo keys; Alt is no key of the program's.
  EXPECT_EQ(key_code_from_sdl(SDLK_LSHIFT), keys::kShift);
  EXPECT_EQ(key_code_from_sdl(SDLK_RSHIFT), keys::kShift);
  EXPECT_EQ(key_code_from_sdl(SDLK_LCTRL), keys::kCtrl);
  EXPECT_EQ(key_code_from_sdl(SDLK_RCTRL), keys::kCtrl);
  EXPECT_EQ(key_code_from_sdl(SDLK_LALT), -1);
}

TEST(Sdl2Pointer, FramesKeepTheirShapeInTheWindow) {
  using sdl2::Area;
  using sdl2::frame_area;
  EXPECT_EQ(frame_area({1024, 720}, {1024, 720}), (Area{0, 0, 1024, 720}));
  EXPECT_EQ(frame_area({1024, 192}, {1024, 192}), (Area{0, 0, 1024, 192}));
  EXPECT_EQ(frame_area({1024, 720}, {512, 360}), (Area{0, 0, 512, 360}));
  // The touch variant's 4:3 surface on wider displays: bars left and right.
  EXPECT_EQ(frame_area({800, 600}, {1024, 600}), (Area{112, 0, 800, 600}));
  EXPECT_EQ(frame_area({1024, 768}, {2560, 1600}), (Area{213, 0, 2133, 1600}));
  // On a taller one: bars above and below.
  EXPECT_EQ(frame_area({1024, 768}, {1024, 1366}), (Area{0, 299, 1024, 768}));
}

TEST(Sdl2Pointer, WindowPixelsMapToRoomPixels) {
  using sdl2::window_to_view;
  auto check = [](Point p, Size win, Size frame, Size view, int x, int y) {
    Point q = window_to_view(p, win, frame, view);
    EXPECT_EQ(q.x, x) << p.x << "," << p.y << " in " << win.w << "x" << win.h;
    EXPECT_EQ(q.y, y) << p.x << "," << p.y << " in " << win.w << "x" << win.h;
  };
  check({100, 100}, {1024, 720}, {1024, 720}, {1024, 720}, 100, 100);
  // The sketch strip shows the whole room: only the height squeezed, so x stays and y grows.
  check({100, 100}, {1024, 192}, {1024, 192}, {1024, 720}, 100, 375);
  check({1023, 191}, {1024, 192}, {1024, 192}, {1024, 720}, 1023, 716);
  check({100, 50}, {2048, 1440}, {1024, 720}, {1024, 720}, 50, 25);
  // A 1024 x 600 display showing the 800 x 600 surface from x 112.
  check({112, 0}, {1024, 600}, {800, 600}, {1024, 720}, 0, 0);
  check({512, 300}, {1024, 600}, {800, 600}, {1024, 720}, 512, 360);
  check({911, 599}, {1024, 600}, {800, 600}, {1024, 720}, 1022, 718);
  // On a bar, or outside the window (a drag that left it): outside the room.
  check({111, 300}, {1024, 600}, {800, 600}, {1024, 720}, -2, 360);
  check({-1, -3}, {512, 360}, {1024, 720}, {1024, 720}, -2, -6);
  check({-1, -1}, {2048, 1440}, {1024, 720}, {1024, 720}, -1, -1);
}

TEST(Sdl2Scale, SharpAtWholeMultiplesAndAComfortableDefault) {
  using sdl2::whole_multiple;
  EXPECT_TRUE(whole_multiple({1024, 720}, {1024, 720}));
  EXPECT_TRUE(whole_multiple({1024, 720}, {2048, 1440}));
  EXPECT_TRUE(whole_multiple({1024, 720}, {2100, 1440}));   // twice, with borders
  EXPECT_FALSE(whole_multiple({1024, 720}, {2100, 1500}));  // filled: a little more than twice
  EXPECT_TRUE(whole_multiple({1024, 192}, {3072, 576}));
  EXPECT_FALSE(whole_multiple({1024, 720}, {1536, 1080}));
  EXPECT_FALSE(whole_multiple({1024, 720}, {1500, 1440}));
  EXPECT_FALSE(whole_multiple({1024, 720}, {512, 360}));  // halved: not a whole multiple
  EXPECT_FALSE(whole_multiple({0, 0}, {100, 100}));

  using sdl2::default_scale;
  struct Case {
    Size usable;
    double scale;
  };
  const Case cases[] = {
      {{1280, 1024}, 1},   {{1920, 1080}, 1},   {{1920, 1200}, 1.5}, {{2560, 1440}, 1.5},
      {{2560, 1600}, 2},   {{3840, 2160}, 2},   {{5120, 2880}, 3},   {{800, 600}, 1},
      {{3440, 1440}, 1.5}, {{5120, 1440}, 1.5},  // wide screens: the height decides
  };
  for (const Case& c : cases)
    EXPECT_EQ(default_scale({1024, 720}, c.usable), c.scale) << c.usable.w << "x" << c.usable.h;
}

// ---- A real window under Xvfb ----------------------------------------------

namespace {

bool near(render::Rgba a, render::Rgba b) {
  return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

// Red left half, blue right half, and a green band along the top of the red
// half: a mirror, an upside-down image or a red/blue swap all fail.
render::Bitmap test_frame(int w, int h) {
  render::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      render::Colour c = x >= w / 2 ? 0xFF0000 : (y < h / 4 ? 0x00FF00 : 0x0000FF);
      b.set(x, y, render::rgba_from_colour(c));
    }
  return b;
}

// Shows `frame` until the screen shows it in the window, then checks the
// three regions, and the bars beside or below it when it does not fill the window.
void expect_frame_on_screen(Window& window, const render::Bitmap& frame) {
  Point pos = window.position();
  Size fs{frame.width(), frame.height()};
  sdl2::Area a = sdl2::frame_area(fs, window.size());
  const int ax = pos.x + a.x, ay = pos.y + a.y;
  const render::Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255};
  struct Probe {
    int x, y;
    render::Rgba want;
  };
  std::vector<Probe> probes = {{ax + a.w / 4, ay + a.h * 3 / 4, red},
                               {ax + a.w * 3 / 4, ay + a.h / 2, blue},
                               {ax + a.w / 4, ay + a.h / 10, green},
                               {ax + a.w * 3 / 4, ay + a.h / 10, blue}};
  if (a.x > 1) probes.push_back({pos.x + a.x / 2, ay + a.h / 2, black});
  if (a.y > 1) probes.push_back({ax + a.w / 2, pos.y + a.y / 2, black});
  std::optional<Screen> shot;
  bool ok = false;
  // The server draws asynchronously: give it a few tries before judging.
  for (int attempt = 0; attempt < 10 && !ok; ++attempt) {
    window.present(frame, fs);
    std::vector<InputEvent> ignored;
    window.poll(ignored);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shot = screenshot();
    ok = shot.has_value();
    for (const Probe& p : probes) ok = ok && near(shot->at(p.x, p.y), p.want);
  }
  ASSERT_TRUE(shot.has_value()) << "import could not take a screenshot";
  for (const Probe& p : probes) {
    render::Rgba got = shot->at(p.x, p.y);
    EXPECT_TRUE(near(got, p.want)) << "at " << p.x << "," << p.y << ": got " << int(got.r) << ","
                                   << int(got.g) << "," << int(got.b);
  }
}

// Polls until an event of `kind` arrives (up to a few seconds); other events are skipped.
std::optional<InputEvent> wait_for(Window& window, InputEvent::Kind kind) {
  for (int i = 0; i < 300; ++i) {
    std::vector<InputEvent> events;
    window.poll(events);
    for (const InputEvent& e : events)
      if (e.kind == kind) return e;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

}  // namespace

TEST(Sdl2Window, DriversThatShowNothingCountAsNoDisplay) {
  for (const char* name : {"dummy", "offscreen"}) {
    ScopedEnv driver("SDL_VIDEODRIVER", name);
    EXPECT_EQ(sdl2::open_window("Pictavine", {1024, 720}), nullptr) << name;
  }
}

TEST(Sdl2Window, ShowsFramesAndReportsInputUnderXvfb) {
  NEEDS_X();
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");

  std::unique_ptr<Window> window = sdl2::open_window("Pictavine", {1024, 720});
  ASSERT_NE(window, nullptr) << SDL_GetError();
  keep_gl_driver_loaded();
  EXPECT_FALSE(window->headless());
  EXPECT_EQ(window->size(), (Size{1024, 720}));

  render::Bitmap frame = test_frame(1024, 720);
  expect_frame_on_screen(*window, frame);

  // How long one full-size frame takes to reach the screen (reported, not judged).
  {
    constexpr int kFrames = 120;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) window->present(frame, {1024, 720});
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    SDL_RendererInfo info{};
    if (SDL_Renderer* r = SDL_GetRenderer(SDL_GetWindowFromID(1))) SDL_GetRendererInfo(r, &info);
    std::cout << "present 1024x720: " << ms / kFrames << " ms per frame (renderer "
              << (info.name ? info.name : "?") << ")\n";
  }

  Ran found = run({"xdotool", "search", "--sync", "--name", "Pictavine"});
  ASSERT_EQ(found.exit_code, 0) << "xdotool found no window";
  std::string wid = found.output.substr(0, found.output.find('\n'));
  // No window manager runs, so focus the window directly rather than "activating" it.
  run({"xdotool", "windowfocus", "--sync", wid});

  std::vector<InputEvent> before;
  window->poll(before);
  ASSERT_EQ(run({"xdotool", "key", "Up"}).exit_code, 0);
  std::optional<InputEvent> key = wait_for(*window, InputEvent::Kind::KeyDown);
  ASSERT_TRUE(key.has_value()) << "no key press arrived";
  EXPECT_EQ(key->code, 38);

  ASSERT_EQ(run({"xdotool", "mousemove", "--window", wid, "100", "100", "click", "1"}).exit_code, 0);
  std::optional<InputEvent> click = wait_for(*window, InputEvent::Kind::ButtonDown);
  ASSERT_TRUE(click.has_value()) << "no click arrived";
  EXPECT_EQ(click->code, 0);
  EXPECT_EQ(click->x, 100);
  EXPECT_EQ(click->y, 100);

  // A smaller window still shows the whole frame, and clicks come back in frame pixels.
  window->set_size({512, 360});
  EXPECT_EQ(window->size(), (Size{512, 360}));
  expect_frame_on_screen(*window, frame);
  ASSERT_EQ(run({"xdotool", "mousemove", "--window", wid, "100", "100", "click", "3"}).exit_code, 0);
  click = wait_for(*window, InputEvent::Kind::ButtonDown);
  ASSERT_TRUE(click.has_value()) << "no right click arrived";
  EXPECT_EQ(click->code, 1);
  EXPECT_EQ(click->x, 200);
  EXPECT_EQ(click->y, 200);

  // A display-sized window on the touch variant shows the 4:3 surface between bars;
  // a click maps back to the room pixels that the surface shows.
  window->set_size({1024, 600});
  EXPECT_EQ(window->size(), (Size{1024, 600}));
  render::Bitmap surface = test_frame(800, 600);
  expect_frame_on_screen(*window, surface);
  window->present(surface, {1024, 720});
  ASSERT_EQ(run({"xdotool", "mousemove", "--window", wid, "512", "300", "click", "1"}).exit_code, 0);
  click = wait_for(*window, InputEvent::Kind::ButtonDown);
  ASSERT_TRUE(click.has_value()) << "no click on the surface arrived";
  EXPECT_EQ(click->x, 512);
  EXPECT_EQ(click->y, 360);

  // While a dialog runs, presses are dropped but releases are kept for later.
  ASSERT_EQ(run({"xdotool", "mousemove", "--window", wid, "50", "50", "click", "1"}).exit_code, 0);
  for (int i = 0; i < 20; ++i) {
    sdl2::pump(*window);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<InputEvent> after;
  window->poll(after);
  bool pressed = false, released = false;
  for (const InputEvent& e : after) {
    pressed = pressed || e.kind == InputEvent::Kind::ButtonDown;
    released = released || e.kind == InputEvent::Kind::ButtonUp;
  }
  EXPECT_FALSE(pressed);
  EXPECT_TRUE(released);

  // A file dropped on the window arrives as a drop with its path; dropped text does not.
  SDL_Event drop{};
  drop.type = SDL_DROPTEXT;
  drop.drop.file = SDL_strdup("some text");
  SDL_PushEvent(&drop);
  drop.type = SDL_DROPFILE;
  drop.drop.file = SDL_strdup("/tmp/dropped picture.png");
  SDL_PushEvent(&drop);
  std::vector<InputEvent> dropped;
  window->poll(dropped);
  std::vector<std::string> paths;
  for (const InputEvent& e : dropped)
    if (e.kind == InputEvent::Kind::Drop) paths.push_back(e.text);
  EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/dropped picture.png"}));
}

// Window managers that read no desktop entry take the icon from _NET_WM_ICON:
// width, height, then one 0xAARRGGBB number a pixel, row after row.
TEST(Sdl2Window, SetsItsIconForTheWindowManager) {
  for (const char* tool : {"Xvfb", "xdotool", "xprop"})
    if (!in_path(tool)) GTEST_SKIP() << tool << " is not installed";
  Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  ScopedEnv display("DISPLAY", server.display());
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  std::unique_ptr<Window> window = sdl2::open_window("Pictavine icon", {320, 200});
  ASSERT_NE(window, nullptr) << SDL_GetError();
  keep_gl_driver_loaded();
  // Red on blue, and a see-through column: a swap of red and blue, a flip or lost alpha all show.
  render::Bitmap icon(16, 8);
  icon.fill(render::kBlue);
  for (int y = 0; y < 8; ++y) {
    icon.set(0, y, render::rgba_from_colour(render::kRed));
    icon.set(15, y, render::Rgba{0, 0, 0, 0});
  }
  sdl2::set_window_icon(*window, icon);
  std::vector<InputEvent> ignored;
  window->poll(ignored);
  Ran found = run({"xdotool", "search", "--sync", "--name", "Pictavine icon"});
  ASSERT_EQ(found.exit_code, 0);
  const std::string wid = found.output.substr(0, found.output.find('\n'));
  // As plain numbers: xprop would draw an icon as text art.
  Ran prop = run({"xprop", "-id", wid, "-f", "_NET_WM_ICON", "32c", " = $0+\n", "_NET_WM_ICON"});
  ASSERT_EQ(prop.exit_code, 0);
  std::vector<unsigned long> cards;
  std::string text = prop.output.substr(prop.output.find('=') + 1);
  for (char& c : text)
    if (c == ',') c = ' ';
  std::istringstream in(text);
  for (unsigned long v; in >> v;) cards.push_back(v);
  ASSERT_EQ(cards.size(), 2u + 16 * 8) << prop.output;
  EXPECT_EQ(cards[0], 16u);
  EXPECT_EQ(cards[1], 8u);
  EXPECT_EQ(cards[2 + 0], 0xFFFF0000u) << "red first";
  EXPECT_EQ(cards[2 + 7 * 16 + 1], 0xFF0000FFu) << "blue: the last row's second pixel";
  EXPECT_EQ(cards[2 + 15] >> 24, 0u) << "see-through stays see-through";
}
