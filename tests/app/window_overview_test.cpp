// One piece of work in the real window under Xvfb, the file dialogs answered
// by a stand-in dialog program: load, drag, blur, save; the saved picture is
// what the window shows.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/picture_files.h"
#include "render/image_io.h"
#include "test_app.h"
#include "xvfb_harness.h"

using namespace xvfb_harness;

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TEST(Window, OnePieceOfWorkSavesWhatTheWindowShows) {
  NEEDS_X();
  std::string dir = testing_app::temp_folder("overview");
  std::string photo = dir + "/photo.png", saved = dir + "/work.png";
  render::Bitmap pic(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      pic.set(x, y,
              {static_cast<std::uint8_t>(x * 255 / 299), static_cast<std::uint8_t>(y * 255 / 199),
               static_cast<std::uint8_t>((x / 30 + y / 20) % 2 ? 220 : 40), 255});
  ASSERT_TRUE(platform::write_png_file(photo, pic, pic.rect()));
  // The stand-in dialog: answers a save dialog with one path, an open dialog with another.
  std::filesystem::create_directories(dir + "/bin");
  std::string fake = dir + "/bin/zenity";
  std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = \"--save\" ] && { echo '" << saved
                      << "'; exit 0; }; done\necho '" << photo << "'\n";
  chmod(fake.c_str(), 0755);
  std::string path = dir + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  setenv("PATH", path.c_str(), 1);

  // Waits for the window to show the work room, not for a time.
  std::string why;
  const auto program = start_program({PICTAVINE_BINARY, "--workdir", dir}, &why);
  ASSERT_TRUE(program) << why;
  const pid_t pid = program->pid;
  const std::string& wid = program->wid;
  const int wx = program->x, wy = program->y;
  auto click = [&](int x, int y) {
    run({"xdotool", "mousemove", "--window", wid, std::to_string(x), std::to_string(y), "click", "1"});
    pause_ms(300);
  };
  click(16, 16);  // load the background
  click(72, 48);  // the single-picture button: the dialog answers photo.png
  drag(wid, 400, 300, 440, 330);
  click(334, 16);  // the menu's right arrow: Blur
  click(244, 16);  // the middle box: blur on
  run({"xdotool", "keydown", "--window", wid, "Up", "sleep", "1", "keyup", "--window", wid, "Up"});
  pause_ms(300);
  click(160, 16);  // the save button: both layers
  click(40, 49);   // the save bar: the dialog answers work.png
  pause_ms(700);
  auto screen = screenshot();
  run({"xdotool", "key", "--window", wid, "BackSpace"});
  reap(pid, 5000);
  ASSERT_TRUE(screen);
  auto img = platform::load_image_file(saved);
  ASSERT_TRUE(img) << "nothing was saved";
  // Both layers: the dragged background (402, 306)-(701, 505) and the foreground (540, 320)-(739, 519).
  EXPECT_EQ(img->width(), 338);
  EXPECT_EQ(img->height(), 214);
  int differ = 0;
  for (int y = 0; y < img->height(); ++y)
    for (int x = 0; x < img->width(); ++x) {
      render::Rgba a = img->get(x, y), b = screen->at(wx + 402 + x, wy + 306 + y);
      differ += std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2;
    }
  EXPECT_EQ(differ, 0) << "the saved picture differs from the window";
  std::filesystem::remove_all(dir);
}
