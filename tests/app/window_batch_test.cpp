// Work recorded in the real window under Xvfb, at human pace, then run over
// many pictures with --each: every picture gets the work the recording did to
// the one it loaded.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/picture_files.h"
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

// Diagonal bands in a colour of the seed's: pictures that differ in every pixel and size.
void write_picture(const std::string& path, int w, int h, int seed) {
  render::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.set(x, y,
            {static_cast<std::uint8_t>(40 * seed + x * 100 / w),
             static_cast<std::uint8_t>(((x + y) / 12) % 2 ? 200 : 60),
             static_cast<std::uint8_t>(255 - 40 * seed), 255});
  ASSERT_TRUE(platform::write_png_file(path, b, b.rect()));
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST(WindowBatch, ARecordingMadeInTheWindowReplaysOverFivePictures) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (!in_path(tool)) GTEST_SKIP() << tool << " is not installed";
  Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  ScopedEnv display_env("DISPLAY", server.display());

  const std::string dir = testing_app::temp_folder("window-batch");
  const std::string photo = dir + "/photo.png", saved = dir + "/work.png", script = dir + "/work.script";
  write_picture(photo, 300, 200, 0);
  // The stand-in dialog: a save dialog answers one path, an open dialog another.
  fs::create_directories(dir + "/bin");
  const std::string fake = dir + "/bin/zenity";
  std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = \"--save\" ] && { echo '" << saved
                      << "'; exit 0; }; done\necho '" << photo << "'\n";
  chmod(fake.c_str(), 0755);
  ScopedEnv path("PATH", dir + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : ""));

  // The window opens at the room's size on this screen: window pixels are room pixels.
  pid_t pid = -1;
  ASSERT_EQ(desktop::spawn({PICTAVINE_BINARY, "--workdir", dir + "/live", "--record", script}, pid), 0);
  const std::string wid = wait_for_window("Pictavine");
  ASSERT_FALSE(wid.empty()) << "no window appeared";
  pause_ms(1500);
  click(wid, 16, 16);  // load the background
  click(wid, 72, 48);  // the single-picture button: the dialog answers photo.png
  drag(wid, 500, 380, 540, 410);
  click(wid, 334, 16);  // the menu's right arrow: Blur
  click(wid, 244, 16);  // the middle box: blur on
  run({"xdotool", "keydown", "--window", wid, "Up", "sleep", "1", "keyup", "--window", wid, "Up"});
  pause_ms(300);
  click(wid, 160, 16);  // the save button: both layers
  click(wid, 40, 49);   // the save bar: the dialog answers work.png
  pause_ms(1000);
  run({"xdotool", "key", "--window", wid, "BackSpace"});
  EXPECT_TRUE(reap(pid, 5000)) << "the program did not end on Backspace";
  ASSERT_TRUE(fs::exists(saved)) << "nothing was saved in the window";
  const std::string recording = read_text(script);
  ASSERT_NE(recording.find("answer open " + photo), std::string::npos) << recording;
  ASSERT_NE(recording.find("answer save " + saved), std::string::npos) << recording;
  ASSERT_NE(recording.find("keydown 38"), std::string::npos) << recording;

  // Five pictures of other sizes through the recording, two at a time.
  std::vector<std::string> args{PICTAVINE_BINARY, "--script", script, "--out",
                                dir + "/out",     "--jobs",   "2",    "--each"};
  const int sizes[][2] = {{320, 240}, {200, 300}, {640, 120}, {90, 90}, {500, 400}};
  for (int k = 0; k < 5; ++k) {
    const std::string p = dir + "/pic" + std::to_string(k) + ".png";
    write_picture(p, sizes[k][0], sizes[k][1], k + 1);
    args.push_back(p);
  }
  const Ran batch = run(args, std::chrono::seconds(120));
  ASSERT_EQ(batch.exit_code, 0) << batch.output;

  // Each output is what the recording gives with that picture in the dialog's answer.
  for (int k = 0; k < 5; ++k) {
    const std::string p = dir + "/pic" + std::to_string(k) + ".png",
                      alone = dir + "/alone" + std::to_string(k);
    fs::create_directories(alone);
    std::ofstream(alone + "/work.script")
        << replaced(replaced(recording, "answer open " + photo, "answer open " + p), "answer save " + saved,
                    "answer save " + alone + "/work.png");
    const Ran one =
        run({PICTAVINE_BINARY, "--headless", "--workdir", alone, "--script", alone + "/work.script"},
            std::chrono::seconds(60));
    ASSERT_EQ(one.exit_code, 0) << one.output;
    auto mine = platform::load_image_file(dir + "/out/pic" + std::to_string(k) + ".png");
    auto want = platform::load_image_file(alone + "/work.png");
    ASSERT_TRUE(mine) << "no output for pic" << k;
    ASSERT_TRUE(want);
    ASSERT_EQ(mine->width(), want->width()) << k;
    ASSERT_EQ(mine->height(), want->height()) << k;
    int differ = 0;
    for (int y = 0; y < want->height(); ++y)
      for (int x = 0; x < want->width(); ++x) differ += !(mine->get(x, y) == want->get(x, y));
    EXPECT_EQ(differ, 0) << "pic" << k << " differs from its own replay";
  }
  // The photo's own save is not among them: every output has its picture's size.
  EXPECT_NE(platform::load_image_file(dir + "/out/pic3.png")->width(),
            platform::load_image_file(saved)->width());
  fs::remove_all(dir);
}
