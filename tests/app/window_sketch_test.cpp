// On-screen sketching in the real window under Xvfb, with another program's
// window on the screen, driven by xdotool at human timings: the strip, the
// marker following the pointer, a line over both windows that stays while
// they repaint, the blue frame, clicks passing through, End clearing it all.
//
// The program runs in this process, so the test can stand in for the colour
// picker (which puts `curser_obj` where the pen is) and read the state.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/rooms.h"
#include "core/app.h"
#include "platform/headless/headless.h"
#include "platform/sdl2/sdl_window.h"
#include "test_app.h"
#include "tools/drawingsheet.h"
#include "xvfb_harness.h"

using namespace xvfb_harness;

namespace {

constexpr double kPen = 0x0080FF;  // orange (0xBBGGRR)
const render::Rgba kOrange{255, 128, 0, 255}, kFrameBlue{0, 0, 255, 255};

struct Program {
  std::unique_ptr<platform::Window> window;
  platform::headless::SimSystem system;
  platform::headless::ScriptedDialogs dialogs{system};
  std::unique_ptr<core::App> app;
  bool picker_follows = false;  // the colour picker's part: curser_obj at the pointer

  explicit Program(const std::string& dir) : system(0, {1600, 1200}, dir) {
    window = platform::sdl2::open_window("Pictavine", {core::kRoomWidth, core::kRoomHeight});
    if (!window) return;
    app = std::make_unique<core::App>(
        platform::Services{window.get(), &dialogs, &system, platform::installed_screen_library()}, dir);
    app::register_program(*app);
    // The test plays the colour picker's part: a bare picker it places itself.
    app->engine.register_component("curser_obj", [] { return std::make_unique<engine::Component>(); });
    app->engine.start("startroom");
  }
  void frame() {
    std::vector<platform::InputEvent> events;
    window->poll(events);
    for (const auto& e : events) app->engine.input().queue(e);
    if (picker_follows)
      if (auto* p = app->engine.find("curser_obj"))
        p->x = app->engine.input().pointer_x(), p->y = app->engine.input().pointer_y();
    app->engine.run_frame();
    window->present(app->engine.renderer().screen(), {core::kRoomWidth, core::kRoomHeight});
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  void run_ms(int ms) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         std::chrono::steady_clock::now() < end;)
      frame();
  }
  // Runs frames while another program (xdotool, import) runs, and after it a little.
  bool alongside(const std::vector<std::string>& argv) {
    pid_t pid = -1;
    if (desktop::spawn(argv, pid) != 0) return false;
    int status = 0;
    for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i) frame();
    run_ms(150);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // A click of about 120 ms at a screen point.
  bool click(int x, int y) {
    return alongside({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1",
                      "mousedown", "1", "sleep", "0.12", "mouseup", "1", "sleep", "0.1"});
  }
  // A screenshot taken while the frames go on.
  std::optional<Screen> shot() {
    std::optional<Screen> s;
    std::thread t([&] { s = screenshot(); });
    for (int i = 0; i < 20; ++i) frame();
    t.join();
    return s;
  }
  core::AppState& st() { return app->st; }
};

// Whether a pixel within `reach` of (x, y) has the colour.
bool near_colour(const Screen& s, double x, double y, render::Rgba c, int reach = 1) {
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      const int px = static_cast<int>(std::lround(x)) + dx, py = static_cast<int>(std::lround(y)) + dy;
      if (px >= 0 && py >= 0 && px < s.w && py < s.h && s.at(px, py) == c) return true;
    }
  return false;
}

// Mesa's software GL driver, which SDL renders with under Xvfb, keeps some memory
// of a resized window in its own globals; unloaded at exit, that memory looks lost
// to the leak check. It stays loaded instead.
void keep_mesa_loaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto at = line.find('/');
    if (at == std::string::npos || line.find("_dri.so") == std::string::npos) continue;
    dlopen(line.substr(at).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace

TEST(Window, SketchingOnTheScreenDrawsOverEveryWindowAndEndClearsIt) {
  for (const char* tool : {"Xvfb", "xdotool", "import", "xmessage"})
    if (!in_path(tool)) GTEST_SKIP() << tool << " is not installed";
  Xvfb server("1600x1200x24");
  if (server.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  ScopedEnv display("DISPLAY", server.display());
  ScopedEnv no_wayland("WAYLAND_DISPLAY", "");
  const std::string dir = testing_app::temp_folder("sketch-window");
  {
    Program p(dir);
    ASSERT_TRUE(p.window) << "no window";
    p.run_ms(800);  // the start room's 25 frames
    ASSERT_EQ(p.app->engine.room(), "alpharm1");
    const platform::Point w = p.window->position();
    const double L = w.x, T = w.y;

    // To item 7 with the menu's right arrow, then the pen as the colour picker leaves it.
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(p.click(w.x + 334, w.y + 16));
    ASSERT_EQ(p.st().effect, 7);
    p.st().colorforms = kPen;
    p.st().wideload = 5;
    p.app->engine.create("curser_obj", 0, 0);
    p.st().curse = 2;
    auto* sheet = p.app->engine.create_as<tools::drawingsheet>("drawingsheet", 0, 0);
    p.picker_follows = true;
    p.run_ms(100);
    EXPECT_TRUE(p.st().screenwhy.empty()) << p.st().screenwhy;

    // Another program's window where the line will go, then the strip.
    pid_t other = -1;
    ASSERT_EQ(desktop::spawn({"xmessage", "-geometry",
                              "400x200+" + std::to_string(w.x + 600) + "+" + std::to_string(w.y + 450),
                              "Another program's window"},
                             other),
              0);
    p.run_ms(700);
    ASSERT_TRUE(p.click(w.x + 244, w.y + 16));  // the menu's middle box
    ASSERT_EQ(p.st().candraw, 1);
    EXPECT_EQ(p.window->size(), (platform::Size{1024, 192}));
    EXPECT_EQ(sheet->yscale, 4);
    // Room y maps to the screen as y / 16 + T + 400 on this stretched sheet.
    auto Y = [&](double y) { return y / 16 + T + 400; };

    // The marker follows the pointer: 5 wide, from (x - 3, y + 3) to the pointer, mapped.
    ASSERT_TRUE(p.alongside({"xdotool", "mousemove", std::to_string(w.x + 400), std::to_string(w.y + 120)}));
    auto marked = p.shot();
    ASSERT_TRUE(marked);
    const double my = 120 * 720.0 / 192;  // the pointer in room pixels
    EXPECT_TRUE(near_colour(*marked, L + 399, Y(my + 1), kOrange));
    ASSERT_TRUE(p.alongside(
        {"xdotool", "mousemove", std::to_string(w.x + 700), std::to_string(w.y + 150), "sleep", "0.3"}));
    auto moved = p.shot();
    ASSERT_TRUE(moved);
    EXPECT_TRUE(near_colour(*moved, L + 699, Y(150 * 720.0 / 192 + 1), kOrange));
    EXPECT_FALSE(near_colour(*moved, L + 399, Y(my + 1), kOrange, 3));  // the old marker went

    // Before the line: the screen as it is without any drawing (the marker gone with a click's clear).
    // The line starts over the program's own bar (screen y T + 4) and ends in the other
    // window's lower part (T + 650); the picker stands where the pen is.
    p.picker_follows = false;
    auto* picker = p.app->engine.find("curser_obj");
    picker->x = 119, picker->y = (4 - 400) * 16 - 1;
    ASSERT_TRUE(p.click(w.x + 500, w.y + 150));
    EXPECT_EQ(p.st().penset, 1);
    auto clean = p.shot();
    ASSERT_TRUE(clean);
    p.run_ms(200);
    picker->x = 899, picker->y = 250 * 16 - 1;
    ASSERT_TRUE(p.click(w.x + 520, w.y + 150));
    auto line = p.shot();
    ASSERT_TRUE(line);
    const double x1 = L + 120, y1 = T + 4, x2 = L + 900, y2 = T + 650;
    auto along = [&](double y) { return x1 + (y - y1) / (y2 - y1) * (x2 - x1); };
    EXPECT_TRUE(near_colour(*line, along(T + 100), T + 100, kOrange));  // over the program's window
    EXPECT_TRUE(near_colour(*line, along(T + 300), T + 300, kOrange));  // over the screen
    EXPECT_TRUE(near_colour(*line, along(T + 550), T + 550, kOrange));  // over the other window
    // The blue frame: left, bottom and right sides around the box below the window.
    const double adjw = p.st().adjw, adjy = p.st().adjy;
    EXPECT_EQ(line->at(static_cast<int>(L - 5), static_cast<int>(T + 300)), kFrameBlue);
    EXPECT_EQ(line->at(static_cast<int>(L + 300), static_cast<int>(T + adjy + 5)), kFrameBlue);
    EXPECT_EQ(line->at(static_cast<int>(L + adjw + 5), static_cast<int>(T + 300)), kFrameBlue);
    EXPECT_EQ(line->at(static_cast<int>(L - 5), static_cast<int>(T + 150)),
              clean->at(int(L - 5), int(T + 150)));
    EXPECT_EQ(line->at(static_cast<int>(L - 9), static_cast<int>(T + 300)),
              clean->at(int(L - 9), int(T + 300)));

    // It stays while the windows below repaint: the other one unmapped and mapped again
    // (it comes back on top, the drawings go back above it), the program's every frame.
    ASSERT_TRUE(p.alongside({"xdotool", "search", "--name", "xmessage", "windowunmap", "--sync", "%@",
                             "windowmap", "--sync", "%@", "sleep", "0.3"}));
    auto repainted = p.shot();
    ASSERT_TRUE(repainted);
    EXPECT_TRUE(near_colour(*repainted, along(T + 550), T + 550, kOrange));
    EXPECT_TRUE(near_colour(*repainted, along(T + 100), T + 100, kOrange));

    // Clicks reach the window through the line: editpic2, under its start, then editpic1.
    ASSERT_TRUE(p.click(w.x + 121, w.y + 4));
    EXPECT_EQ(p.st().bfaoo, 0);
    ASSERT_TRUE(p.click(w.x + 88, w.y + 4));
    EXPECT_EQ(p.st().bfaoo, 1);

    // A second line cannot be placed before End: nothing new outside the program's window.
    picker->x = 50, picker->y = 100;
    ASSERT_TRUE(p.click(w.x + 300, w.y + 150));
    p.run_ms(200);
    picker->x = 800, picker->y = 3000;
    ASSERT_TRUE(p.click(w.x + 320, w.y + 150));
    EXPECT_EQ(p.st().penset, 1);
    EXPECT_EQ(p.st().lineset, 1);
    auto still = p.shot();
    ASSERT_TRUE(still);
    long long differ = 0;
    for (int y = 0; y < still->h; ++y)
      for (int x = 0; x < still->w; ++x)
        if (!(x >= L && x < L + 1024 && y >= T && y < T + 192) && !(still->at(x, y) == repainted->at(x, y)))
          ++differ;
    EXPECT_EQ(differ, 0);

    // End clears everything: outside the program's window the screen is again what it
    // was before the line, pixel for pixel; the window shows its own pixels where the line was.
    ASSERT_TRUE(p.alongside({"xdotool", "mousemove", std::to_string(w.x + 500), std::to_string(w.y + 150),
                             "sleep", "0.1", "key", "--delay", "100", "End"}));
    EXPECT_FALSE(p.app->engine.exists("drawingsheet"));
    auto ended = p.shot();
    ASSERT_TRUE(ended);
    long long left = 0;
    for (int y = 0; y < ended->h; ++y)
      for (int x = 0; x < ended->w; ++x)
        if (!(x >= L && x < L + 1024 && y >= T && y < T + 192) && !(ended->at(x, y) == clean->at(x, y)))
          ++left;
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(near_colour(*ended, along(T + 100), T + 100, kOrange, 3));
    // Nothing was written but the counter.
    EXPECT_FALSE(std::filesystem::exists(dir + "/bkg.png"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/Line_draw0.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/ldcheck.txt"));
    reap(other, 0);
    keep_mesa_loaded();
  }
  std::filesystem::remove_all(dir);
}
