// The drawing surface as scripted runs of the real program see it: on the touch
// variant the frame is drawn at the size fitted to the display, showing the whole
// room scaled, in a window the display's size; on the desktop at the room's size.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_app.h"
#include "xvfb_harness.h"

namespace {

struct Case {
  bool touch;
  int display_w, display_h;  // --display
  int w, h;                  // the surface, and the shot
};

// The surface pixel that shows a room pixel (the room is 1024 x 720).
std::string at(const Case& c, int room_x, int room_y) {
  return std::to_string(room_x * c.w / 1024) + " " + std::to_string(room_y * c.h / 720);
}

}  // namespace

TEST(DrawingSurface, ScriptedRunsSeeTheFittedSurfaceAndTheDisplaySizedWindow) {
  const Case cases[] = {
      {true, 1024, 600, 800, 600},   {true, 800, 480, 640, 480},    {true, 1280, 601, 802, 602},
      {true, 2560, 1600, 1024, 768}, {true, 1200, 1920, 1024, 768}, {false, 800, 480, 1024, 720},
  };
  for (const Case& c : cases) {
    const std::string display = std::to_string(c.display_w) + "x" + std::to_string(c.display_h);
    SCOPED_TRACE((c.touch ? "touch " : "desktop ") + display);
    const std::string dir = testing_app::temp_folder("surface");
    const int window_w = c.touch ? c.display_w : 1024, window_h = c.touch ? c.display_h : 720;
    std::ostringstream s;
    s << "frames 30\n"
      << "expect room = alpharm1\n"
      << "expect window.width = " << window_w << "\nexpect window.height = " << window_h << "\n"
      << "expect surface.width = " << c.w << "\nexpect surface.height = " << c.h << "\n"
      << "shot shot.png\n"
      << "expect png shot.png " << c.w << " " << c.h
      << "\n"
      // Scaled, not cropped: the bar's right end and the grey right of both layers (room
      // x 896) are there; so is the bar's height, 32 of the room's 720 rows.
      << "expect pixel " << at(c, 1022, 20) << " 0x3A2F28\n"
      << "expect pixel " << at(c, 1022, 40) << " 0xE4E4E4\n"
      << "expect pixel " << at(c, 896, 360) << " 0xE4E4E4\n"
      << "expect pngpixel shot.png " << at(c, 1022, 20) << " 0x3A2F28\n"
      << "expect pngpixel shot.png " << at(c, 896, 360) << " 0xE4E4E4\n";
    std::ofstream(dir + "/surface.script") << s.str();
    std::vector<std::string> argv = {PICTAVINE_BINARY, "--headless", "--workdir", dir};
    if (c.touch) argv.insert(argv.end(), {"--platform", "android", "--display", display});
    argv.insert(argv.end(), {"--script", dir + "/surface.script"});
    xvfb_harness::Ran ran = xvfb_harness::run(argv);
    EXPECT_EQ(ran.exit_code, 0) << ran.output;
    std::filesystem::remove_all(dir);
  }
}
