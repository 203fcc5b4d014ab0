#include "app/script.h"

#include <gtest/gtest.h>

#include "platform/picture_files.h"
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/state_access.h"
#include "art/art.h"
#include "platform/keys.h"
#include "render/image_io.h"
#include "test_app.h"

#ifndef _WIN32
extern char** environ;
#endif

using testing_app::TestApp;

namespace {

struct RunResult {
  int rc;
  std::string out;
};

RunResult run_script(TestApp& t, const std::string& text) {
  std::ostringstream out;
  app::ScriptRunner r(t.app, t.dialogs, t.system, out);
  t.start();
  int rc = r.run_text(text, t.workdir);
  return {rc, out.str()};
}

}  // namespace

TEST(ScriptWords, QuotesAndComments) {
  std::vector<app::Word> w;
  ASSERT_TRUE(app::split_words(R"(expect instruct = "two words" # a comment)", w));
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[3].text, "two words");
  EXPECT_TRUE(w[3].quoted);
  ASSERT_TRUE(app::split_words(R"(type "C:\dir\x" x#y)", w));
  EXPECT_EQ(w[1].text, "C:\\dir\\x");  // a backslash is an ordinary character
  EXPECT_EQ(w[2].text, "x#y");         // # starts a comment only at the start of a word
  EXPECT_FALSE(app::split_words(R"(type "open)", w));
}

TEST(Script, DragTheBackgroundByExactlyTheMove) {
  TestApp t;
  std::ifstream in(std::string(PICTAVINE_TEST_DIR) + "/scripts/drag_background.script");
  std::stringstream text;
  text << in.rdbuf();
  RunResult r = run_script(t, text.str());
  EXPECT_EQ(r.rc, 0) << r.out;
}

// A set origin moves a layer's own picture; the shared interface art, which every
// component showing it would see moved, stays as it was made.
TEST(Script, SetOriginMovesALayersPictureButNeverSharedArt) {
  TestApp t;
  RunResult r = run_script(t,
                           "frames 30\n"
                           "set base_picture.xorigin 7\n"
                           "set menuselect.xorigin 40\n"
                           "expect base_picture.xorigin = 7\n"
                           "expect menuselect.xorigin = 0\n");
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(art::menu_picture()->xorigin, 0);
}

TEST(Script, LoadStripsThroughTheLoadBar) {
  TestApp t;
  // The pictures the script chooses lie next to it; the JPG is a PNG inside,
  // so only its name can refuse it.
  const std::string dir = testing_app::temp_folder("load");
  render::Bitmap strip(400, 100);
  strip.fill(0x336699);
  ASSERT_TRUE(platform::write_png_file(dir + "/strip.png", strip, strip.rect()));
  ASSERT_TRUE(platform::write_png_file(dir + "/photo.jpg", strip, strip.rect()));
  std::ifstream in(std::string(PICTAVINE_TEST_DIR) + "/scripts/staged/load_strip.script");
  std::stringstream text;
  text << in.rdbuf();
  std::ostringstream out;
  app::ScriptRunner r(t.app, t.dialogs, t.system, out);
  t.start();
  EXPECT_EQ(r.run_text(text.str(), dir), 0) << out.str();
  EXPECT_TRUE(std::filesystem::exists(dir + "/loading.png"));
  std::filesystem::remove_all(dir);
}

TEST(Script, ExitCodesAndMessages) {
  struct Case {
    const char* text;
    int rc;
    const char* says;
  } cases[] = {
      {"frames 2\nexpect room = startroom\n", 0, ""},
      {"frames 30\nexpect effect = 1\n", 1, "line 2"},
      {"frames 1\nbogus 3\n", 2, "line 2"},
      {"frames x\n", 2, "line 1"},
      {"expect \"open\n", 2, "quote"},
      // Names that can never resolve are malformed, found before any frame runs.
      {"expect nosuchfield = 1\n", 2, "no field"},
      {"frames 30\nexpect base_picture.nosuch = 1\n", 2, "line 2: malformed: no field"},
      {"frames 30\nexpect tce[8] = 0\n", 2, "index"},
      // A known component that is not there when asked is a failed expectation.
      {"frames 30\nexpect camera.tr1 = 1\n", 1, "no component 'camera'"},
      {"frames 30\nexpect tce[3] = 0\nexpect tpos[0] <= 0\nexpect stretchy < 0\n", 0, ""},
      {"frames 30\nexpect exists menuselect\nexpect missing camera\nexpect missing menuselect\n", 1,
       "line 4"},
      {"frames 30\nexpect base_picture.timer7 = -1\nexpect picture1.depth = 0\n", 0, ""},
      {"set effect 3\nexpect effect = 3\nset instruct \"a b\"\nexpect instruct = \"a b\"\n", 0, ""},
      {"frames 30\nexpect notice \"Saved a.png\"\n", 1, "none shown"},
      {"frames 30\nexpect notice\n", 2, "wrong words"},
  };
  for (const Case& c : cases) {
    TestApp t;
    RunResult r = run_script(t, c.text);
    EXPECT_EQ(r.rc, c.rc) << c.text << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// Numbers beyond what their place takes, unknown key codes and unknown names
// are malformed: each stops the script with exit 2 before any frame has run.
TEST(Script, OutOfRangeNumbersUnknownKeysAndNamesAreMalformed) {
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"frames 3000000000", "'3000000000' is not a whole count"},
      {"frames -1", "'-1' is not a whole count"},
      {"frames 2.5", "'2.5' is not a whole count"},
      {"frames nan", "'nan' is not a whole count"},
      {"frames inf", "'inf' is not a whole count"},
      {"mouse 1e10 5", "'1e10' is not a position"},
      {"click 5 -3e9", "'-3e9' is not a position"},
      {"mouse @base_picture 1e300 0", "'1e300' is not a position"},
      {"key 13 1e10", "'1e10' is not a whole count"},
      {"key 999", "unknown key code '999'"},
      {"key 256", "unknown key code '256'"},
      {"keydown -1", "unknown key code '-1'"},
      {"keydown 46.5", "unknown key code '46.5'"},
      {"keyup 1e20", "unknown key code '1e20'"},
      {"expect pixel 1e10 0 0x000000", "'1e10' is not a position"},
      {"expect pixel 0 0 0x1000000", "'0x1000000' is not a colour"},
      {"expect pixel 0 0 -1", "'-1' is not a colour"},
      {"expect pixel 0 0 0 -1", "'-1' is not a tolerance"},
      {"expect pngpixel a.png 0 3e9 0", "'3e9' is not a position"},
      {"expect pngpixel a.png 0 0 0 1e10", "'1e10' is not a tolerance"},
      {"set base_picture.timer3 1e12", "'1e12' is not a whole number of frames"},
      {"set nosuch 1", "no field 'nosuch'"},
      {"print nosuch.x", "no component named 'nosuch'"},
      {"expect nosuch.x = 1", "no component named 'nosuch'"},
      {"expect camera.nosuch = 1", "no field 'camera.nosuch'"},
      {"expect exists nosuch", "no component named 'nosuch'"},
      {"click @nosuch 1 1", "no component named 'nosuch'"},
      {"expect x[ = 1", "bad index"},
  };
  for (const Case& c : cases) {
    TestApp t;
    RunResult r = run_script(t, std::string("frames 5\n") + c.line + "\n");
    EXPECT_EQ(r.rc, 2) << c.line << "\n" << r.out;
    EXPECT_NE(r.out.find("line 2: malformed: "), std::string::npos) << c.line << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.line << "\n" << r.out;
    EXPECT_EQ(t.app.engine.frame(), 0) << c.line;
  }
  // The edges of each range are accepted.
  TestApp t;
  RunResult r = run_script(t,
                           "frames 0\nkey 13 0\nkeydown 90\nkeyup 48\nkey 40\nkey 0\nkeyup 255\n"
                           "mouse -2147483648 2147483647\nexpect pixel 0 0 0xFFFFFF 255\n"
                           "frames 30\nset base_picture.timer3 2147483647\nexpect camera.tr1 != 1\n");
  EXPECT_EQ(r.rc, 1) << r.out;  // only the last line fails: no load bar is open
  EXPECT_NE(r.out.find("line 12: failed"), std::string::npos) << r.out;
}

// A recording holds whatever keys were pressed, so every code a window can
// deliver replays; the keys the program does not use change nothing.
TEST(Script, KeysTheProgramDoesNotUseReplayAndChangeNothing) {
  std::string pressed = "frames 30\n", waited = "frames 30\n";
  for (int code = 0; code < app::kScriptKeyCodes; ++code) {
    if (keys::known(code)) continue;
    pressed +=
        "keydown " + std::to_string(code) + "\nframes 2\nkeyup " + std::to_string(code) + "\nframes 1\n";
    waited += "frames 3\n";
  }
  TestApp with_keys, without;
  RunResult r = run_script(with_keys, pressed);
  ASSERT_EQ(r.rc, 0) << r.out;
  ASSERT_EQ(run_script(without, waited).rc, 0);
  // The same state, but for the working folder's name in the paths it holds.
  auto state = [](TestApp& t) {
    std::string s = app::dump_json(t.app), folder;
    for (char c : t.workdir)
      folder += c == '\\' ? std::string("\\\\") : std::string(1, c);  // as JSON writes it
    for (std::size_t at; (at = s.find(folder)) != std::string::npos;) s.replace(at, folder.size(), "WORK");
    return s;
  };
  EXPECT_TRUE(state(with_keys) == state(without)) << "a key the program does not use changed its state";
  EXPECT_TRUE(with_keys.app.engine.renderer().screen() == without.app.engine.renderer().screen());
}

// A script is held whole while it runs: one over the limit is refused with its
// size before anything runs, one at the limit runs.
TEST(Script, ScriptsOverTheSizeLimitAreRefused) {
  TestApp t;
  struct Case {
    std::size_t bytes;
    int rc;
    const char* says;
  } cases[] = {
      {app::kMaxScriptBytes, 0, ""},
      {app::kMaxScriptBytes + 1, 2, "a script holds at most 16777216 bytes"},
  };
  for (const Case& c : cases) {
    const std::string file = t.workdir + "/big.script";
    {
      // Comment lines of 64 bytes, the last one cut to make the size.
      std::string line(63, 'x');
      line[0] = '#';
      line += '\n';
      std::ofstream out(file, std::ios::binary);
      for (std::size_t left = c.bytes; left > 0;) {
        const std::size_t n = std::min(left, line.size());
        out.write(line.data(), static_cast<std::streamsize>(n));
        left -= n;
      }
    }
    std::ostringstream out;
    app::ScriptRunner r(t.app, t.dialogs, t.system, out);
    EXPECT_EQ(r.run_file(file), c.rc) << c.bytes << " " << out.str();
    EXPECT_NE(out.str().find(c.says), std::string::npos) << out.str();
    EXPECT_EQ(t.app.engine.frame(), 0);
  }
}

// A huge word in a message is cut to its start and its size, wherever it stands.
TEST(Script, LongWordsAreCutInMessages) {
  const std::string word(1000000, 'w');
  const char* lines[] = {"%",
                         "frames %",
                         "key %",
                         "expect % = 1",
                         "expect exists %",
                         "frames 30\nexpect notice %",
                         "frames 30\nexpect toast %",
                         "frames 30\nset instruct \"%\"\nexpect instruct = x"};
  for (const char* l : lines) {
    std::string text = l;
    text.replace(text.find('%'), 1, word);
    TestApp t;
    RunResult r = run_script(t, text + "\n");
    EXPECT_NE(r.rc, 0) << l;
    EXPECT_LT(r.out.size(), 400u) << l << ": " << r.out.substr(0, 400);
    EXPECT_NE(r.out.find(" bytes)"), std::string::npos) << l << ": " << r.out.substr(0, 400);
  }
  // Short words are shown whole, and a cut never splits a character.
  EXPECT_EQ(app::quoted_for_message("abc"), "'abc'");
  const std::string accents = std::string(59, 'a') + std::string(100, 'e').replace(0, 2, "\xC3\xA9");
  const std::string cut = app::quoted_for_message(accents);
  EXPECT_EQ(cut.substr(0, 63), "'" + std::string(59, 'a') + "...");
}

// A place that is in range on its own can still leave an int's range once a
// component's position is added: that is a failed step, never a wild cast.
TEST(Script, RelativePlaceBeyondAnIntFails) {
  TestApp t;
  RunResult r = run_script(t, "frames 30\nset base_picture.x 1e12\nmouse @base_picture 0 0\n");
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_NE(r.out.find("beyond an int"), std::string::npos) << r.out;
}

// A script must be a regular file: a folder would pass as an empty script, a
// pipe would wait for a writer and a device like /dev/zero would never end.
TEST(Script, OnlyRegularFilesRunAsScripts) {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
  GTEST_SKIP() << "needs FIFOs and /dev/zero";
#else
  TestApp t;
  const std::string dir = t.workdir;
  std::filesystem::create_directory(dir + "/folder.script");
  ASSERT_EQ(::mkfifo((dir + "/pipe.script").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* says;
  } cases[] = {
      {dir + "/folder.script", "a folder"},
      {dir + "/pipe.script", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir + "/missing.script", "No such file"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    app::ScriptRunner r(t.app, t.dialogs, t.system, out);
    EXPECT_EQ(r.run_file(c.path), 2) << c.path;
    EXPECT_NE(out.str().find(c.says), std::string::npos) << out.str();
  }
#endif
}

TEST(Script, ShotAndPixelsAndDump) {
  TestApp t;
  // The background's top-left pixel is sky; the bar is drawn at the top.
  RunResult r = run_script(t,
                           "frames 30\n"
                           "set base_picture.x 400\nset base_picture.y 300\nframes 1\n"
                           "shot out/frame.png\n"
                           "expect png out/frame.png 1024 720\n"
                           "dump out/state.json\n"
                           "expect file out/state.json\n"
                           "expect nofile out/none.png\n");
  // The folder does not exist: the shot fails cleanly and says so.
  EXPECT_EQ(r.rc, 1) << r.out;
  std::filesystem::create_directories(t.workdir + "/out");
  TestApp t2(false, {1280, 800}, t.workdir + "/out");
  r = run_script(t2,
                 "frames 31\n"
                 "shot frame.png\n"
                 "expect png frame.png 1024 720\n"
                 "dump state.json\n"
                 "expect file state.json\n");
  EXPECT_EQ(r.rc, 0) << r.out;
  auto img = platform::load_image_file(t2.workdir + "/frame.png");
  ASSERT_TRUE(img);
  const render::Bitmap& screen = t2.app.engine.renderer().screen();
  for (int y = 0; y < 720; y += 37)
    for (int x = 0; x < 1024; x += 41) ASSERT_EQ(img->get(x, y), screen.get(x, y)) << x << "," << y;
  char buf[64];
  render::Rgba p = screen.get(512, 600);
  std::snprintf(buf, sizeof buf, "expect pixel 512 600 0x%06X\n", render::colour_from_rgba(p));
  r = run_script(t2, buf);
  EXPECT_EQ(r.rc, 0) << r.out;
  std::ifstream dump(t2.workdir + "/state.json");
  std::stringstream ds;
  ds << dump.rdbuf();
  EXPECT_NE(ds.str().find("\"bfaoo\": 1"), std::string::npos);
  EXPECT_NE(ds.str().find("\"name\": \"base_picture\""), std::string::npos);
}

TEST(Script, DialogWithoutAnswerFails) {
  TestApp t;
  std::ostringstream out;
  app::ScriptRunner r(t.app, t.dialogs, t.system, out);
  t.start();
  t.app.engine.register_component("asker", [&t] {
    struct Asker : engine::Component {
      platform::Dialogs* d;
      void on_step() override { d->open_file("Image file|*.png"); }
    };
    auto a = std::make_unique<Asker>();
    a->d = &t.dialogs;
    return a;
  });
  t.app.engine.create("asker", 0, 0);
  EXPECT_EQ(r.run_text("frames 1\n", t.workdir), 1);
  EXPECT_NE(out.str().find("answer open"), std::string::npos) << out.str();
}

// Windows: scripts/test_windows.sh runs the real program under Wine; under
// node, which starts no other process, scripts/test_web.sh runs it.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
TEST(Cli, RealBinaryExitCodes) {
  std::string dir = testing_app::temp_folder("cli");
  auto run = [&](std::vector<std::string> args) {
    std::vector<char*> argv;
    std::string bin = PICTAVINE_BINARY;
    argv.push_back(bin.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string ok = dir + "/ok.script", bad = dir + "/bad.script", fails = dir + "/fails.script";
  std::ofstream(ok) << "frames 30\nexpect room = alpharm1\n";
  std::ofstream(bad) << "frames\n";
  std::ofstream(fails) << "frames 30\nexpect room = startroom\n";
  EXPECT_EQ(run({"--headless", "--workdir", dir, "--script", ok}), 0);
  EXPECT_EQ(run({"--headless", "--workdir", dir, "--script", fails}), 1);
  EXPECT_EQ(run({"--headless", "--workdir", dir, "--script", bad}), 2);
  EXPECT_EQ(
      run({"--headless", "--workdir", dir, "--platform", "android", "--display", "800x480", "--script", ok}),
      0);
  EXPECT_EQ(run({"--bogus"}), 2);
  EXPECT_EQ(run({"--version"}), 0);
  std::filesystem::remove_all(dir);
}
#endif
