// The command line's pictures, --scale and --record: what they parse to, what
// they refuse, and a headless run that loads the pictures it is given.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/program.h"
#include "platform/paths.h"
#include "platform/picture_files.h"
#include "render/image_io.h"
#include "test_app.h"

namespace {

// The count is the full size of argv here, as no closing null is added. The strings in args must
// outlive the call, since argv only points into them.
std::optional<app::Options> parse(std::vector<std::string> args, std::string* error) {
  std::vector<char*> argv;
  std::string name = "pictavine";
  argv.push_back(name.data());
  for (auto& a : args) argv.push_back(a.data());
  return app::parse_options(static_cast<int>(argv.size()), argv.data(), error);
}

}  // namespace

TEST(ProgramOptions, PicturesScaleAndRecord) {
  std::string error;
  auto o = parse({"back.png", "--scale", "2", "fore.jpg", "--record", "work.script"}, &error);
  ASSERT_TRUE(o) << error;
  // Options may stand between the pictures without changing their order, which matters because the
  // first becomes the background.
  EXPECT_EQ(o->pictures, (std::vector<std::string>{"back.png", "fore.jpg"}));
  EXPECT_EQ(o->scale, 2);
  EXPECT_EQ(o->record, "work.script");
  // After "--" a name may start with a dash.
  o = parse({"--", "-odd.png"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->pictures, (std::vector<std::string>{"-odd.png"}));
  EXPECT_EQ(parse({}, &error)->scale, 0);  // chosen by the screen

  // Whole numbers from 1 to 8 pass, so 0 and 9 are the nearest misses on either side. The empty
  // string is refused too, rather than read as the 0 that means no choice was made.
  for (const char* bad : {"0", "9", "1.5", "2x", "", "two"}) {
    // Cleared so that the message of the previous value cannot satisfy the check on this one.
    error.clear();
    EXPECT_FALSE(parse({"--scale", bad}, &error)) << bad;
    EXPECT_NE(error.find("--scale"), std::string::npos) << bad;
  }
  EXPECT_FALSE(parse({"--record"}, &error));
  EXPECT_FALSE(parse({"--scale"}, &error));
}

TEST(ProgramOptions, RecordingNeedsTheDesktopWindow) {
  std::string dir = testing_app::temp_folder("options");
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // All four parse; it is run_program that turns them down. A combination that cannot record gives
  // 2, while a recording file that cannot be made, here for want of its folder, gives 1.
  const Case cases[] = {
      {{"--headless", "--record", dir + "/r.script"}, 2},
      {{"--script", dir + "/x.script", "--record", dir + "/r.script"}, 2},
      {{"--platform", "android", "--record", dir + "/r.script"}, 2},
      {{"--record", dir + "/no/such/folder/r.script"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--workdir", dir});
    std::string error;
    auto o = parse(args, &error);
    ASSERT_TRUE(o) << error;
    std::ostringstream out, err;
    EXPECT_EQ(app::run_program(*o, out, err), c.code) << err.str();
    EXPECT_NE(err.str().find("record"), std::string::npos) << err.str();
  }
  // The refused runs must not leave a recording behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir + "/r.script"));
  std::filesystem::remove_all(dir);
}

TEST(ProgramOptions, AHeadlessRunLoadsThePicturesItIsGiven) {
  std::string dir = testing_app::temp_folder("options");
  // The two pictures differ in size and colour, so the script notices if they are loaded in the
  // wrong order: width 200 and red belong to base_picture, width 40 and blue to picture1.
  render::Bitmap back(200, 100), fore(40, 30);
  back.fill(0xFF0000);
  fore.fill(0x0000FF);
  ASSERT_TRUE(platform::write_png_file(dir + "/back.png", back, back.rect()));
  ASSERT_TRUE(platform::write_png_file(dir + "/fore.png", fore, fore.rect()));
  // The stream is a temporary, closed at the end of this statement, so the script is complete on
  // disk before the run reads it.
  std::ofstream(dir + "/check.script") << "frames 30\n"
                                          "expect base_picture.sprite_width = 200\n"
                                          "expect picture1.sprite_width = 40\n"
                                          "expect pixel 512 376 0xFF0000\n"
                                          "expect pixel 640 420 0x0000FF\n";
  // A relative name is the working folder's of the shell, as a file manager passes it.
  const auto cwd = std::filesystem::current_path();
  // check.script and back.png are given without a folder and are opened during the run, so the
  // folder has to stay current until run_program returns.
  std::filesystem::current_path(dir);
  std::string error;
  // extra.png is never written. As a third picture it is one too many, and the run must still end
  // with 0 and only name it in err.
  auto o = parse({"--headless", "--workdir", dir, "--script", "check.script", "back.png", dir + "/fore.png",
                  "extra.png"},
                 &error);
  ASSERT_TRUE(o) << error;
  std::ostringstream out, err;
  const int rc = app::run_program(*o, out, err);
  // Restored before the folder is removed, since Windows does not delete a folder that is some
  // process's current one.
  std::filesystem::current_path(cwd);
  // The expectations in the script reach this test only through the exit code, so the output is
  // printed along with it.
  EXPECT_EQ(rc, 0) << out.str();
  EXPECT_NE(err.str().find("extra.png is left out"), std::string::npos) << err.str();
  std::filesystem::remove_all(dir);
}

// Names from the command line reach the file system whole: on Windows through
// its wide paths, never the narrow code page, which has no room for most of them.
TEST(ProgramOptions, PicturesInFoldersWithAccentsOpenFromTheCommandLine) {
  namespace fs = std::filesystem;
  const std::string dir = testing_app::temp_folder("options");
  const std::string folders[] = {"Bilder é", "Users/José/写真"};
  for (const std::string& folder : folders) {
    // path_of and text_of do the conversions here as well, because an fs::path built straight from
    // a std::string would go through the narrow code page on Windows.
    const fs::path where = platform::path_of(dir + "/" + folder);
    fs::create_directories(where);
    render::Bitmap back(120, 90);
    back.fill(0x00FF00);
    ASSERT_TRUE(platform::write_png_file(platform::text_of(where / platform::path_of("Größe é.png")), back,
                                         back.rect()));
    std::ofstream(where / "check.script") << "frames 30\nexpect base_picture.sprite_width = 120\n";
    // Relative, as a shell started in that folder passes it.
    const auto cwd = fs::current_path();
    fs::current_path(where);
    std::string error;
    // The folder work does not exist yet; the run has to create it, which the is_directory check
    // below confirms. The workdir and script are absolute with accents in them, while the picture
    // is relative, so both ways to a name are tried.
    auto o = parse({"--headless", "--workdir=" + platform::text_of(where / "work"), "--script",
                    platform::text_of(where / "check.script"), "Größe é.png"},
                   &error);
    ASSERT_TRUE(o) << error;
    std::ostringstream out, err;
    const int rc = app::run_program(*o, out, err);
    fs::current_path(cwd);
    EXPECT_EQ(rc, 0) << folder << ": " << out.str() << err.str();
    EXPECT_TRUE(fs::is_directory(where / "work")) << folder;
  }
  fs::remove_all(platform::path_of(dir));
}
