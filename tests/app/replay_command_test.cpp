// The replay command a recording starts with: each argument quoted for the
// shell it is for, on one comment line that nothing in a path can end.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/recorder.h"
#include "app/script.h"
#include "platform/paths.h"
#include "platform/picture_files.h"
#include "platform/text_file.h"
#include "render/image_io.h"
#include "test_app.h"

#ifdef _WIN32
// windows.h first: shellapi.h builds on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/text_win32.h"
#else
#include "xvfb_harness.h"
#endif

namespace fs = std::filesystem;

namespace {

// Texts a path can hold that shells read specially.
// clang-format off
const std::vector<std::string> kAwkward = {
    "plain.png", "with blank.png", "", "it's.png", "say \"hi\".png", "$HOME.png", "`id`.png", "a\\b.png",
    "*.png", "semi;colon&amp|pipe.png", "-starts-with-dash", "caf\xC3\xA9 \xE2\x98\x95.png", "100%.png",
    "tab\there", "!bang", "(paren)", "^caret", "trailing\\",
};
// clang-format on

}  // namespace

#ifndef _WIN32
// The POSIX shell reads every argument back exactly, line breaks and other
// control characters included, and the command stays on one line.
TEST(ReplayCommand, ThePosixShellReadsEveryArgumentBack) {
  std::vector<std::string> args = kAwkward;
  for (const char* c :
       {"two\nlines", "ends with a break\n", "\n", "cr\rhere", "bell\a", "del\x7F", "\n'\\\n"})
    args.push_back(c);
  for (const std::string& a : args) {
    const std::string cmd = app::posix_command({"printf", "%s", a});
    EXPECT_EQ(cmd.find_first_of("\n\r"), std::string::npos) << cmd;
    xvfb_harness::Ran r = xvfb_harness::run({"/bin/sh", "-c", cmd});
    EXPECT_EQ(r.exit_code, 0) << cmd;
    EXPECT_EQ(r.output, a) << cmd;
  }
  EXPECT_EQ(app::posix_quoted("/tmp/a.png"), "/tmp/a.png");
  EXPECT_EQ(app::posix_quoted("/tmp/my pictures/a.png"), "'/tmp/my pictures/a.png'");
}

// A picture whose path holds a line break and a script line: the header stays
// comments, so the replay writes nothing the session did not, and its first
// line, pasted into a shell, replays the recording with that picture.
TEST(ReplayCommand, APathCanNeverBecomeAScriptLine) {
  const std::string dir = testing_app::temp_folder("replay command");
  const std::string picture = dir + "/it's a\nshot INJECTED.png\nframes 1\n.png";
  render::Bitmap pic(37, 21);
  pic.fill(0x00FF00);
  ASSERT_TRUE(platform::write_png_file(picture, pic, pic.rect()));
  const std::string script = dir + "/rec $1.script";
  const std::string header = app::recording_header(
      {PICTAVINE_BINARY, "--headless", "--script", script, "--workdir", dir, "--", picture});
  std::ofstream(script) << header << "frames 30\nexpect base_picture.sprite_width = 37\n";

  std::istringstream lines(header);
  std::string first, line;
  std::getline(lines, first);
  for (std::istringstream again(header); std::getline(again, line);)
    EXPECT_EQ(line.rfind("#", 0), 0u) << "a header line that is no comment: " << line;
  ASSERT_EQ(first.rfind("# ", 0), 0u);
  xvfb_harness::Ran r = xvfb_harness::run({"/bin/sh", "-c", first.substr(2)}, std::chrono::seconds(60));
  EXPECT_EQ(r.exit_code, 0) << first << "\n" << r.output;
  // Without the picture the layer keeps its stand-in, so the check above saw it loaded.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_NE(e.path().filename(), "INJECTED.png") << e.path();
  EXPECT_FALSE(fs::exists("INJECTED.png"));
  fs::remove_all(dir);
}
#else
// Windows programs split their command line by CommandLineToArgvW's rules:
// every argument comes back as it was.
TEST(ReplayCommand, WindowsCommandLinesReadEveryArgumentBack) {
  for (const std::string& a : kAwkward) {
    const std::string line = "pictavine.exe " + app::windows_quoted(a) + " next";
    int n = 0;
    wchar_t** argv = CommandLineToArgvW(platform::win32::wide(line).c_str(), &n);
    ASSERT_TRUE(argv);
    ASSERT_EQ(n, 3) << line;
    EXPECT_EQ(platform::win32::narrow(argv[1]), a) << line;
    EXPECT_EQ(platform::win32::narrow(argv[2]), "next") << line;
    LocalFree(argv);
  }
  EXPECT_EQ(app::powershell_quoted("it's"), "'it''s'");
}

// A recording under a name outside the ANSI code page is written under that
// name, and replays.
TEST(ReplayCommand, ARecordingNamedWithAnAccentReplays) {
  const std::string dir = testing_app::temp_folder("rec");
  const std::string name = platform::join_path(dir, "rec \xC3\xA9 \xE2\x98\x95.script");
  {
    app::Recording rec(name);
    std::string why;
    ASSERT_TRUE(rec.file.ok(&why)) << why;
    rec.file.stream() << app::recording_header({"pictavine.exe", "--headless", "--script", name});
    rec.recorder.end_frame();
    rec.recorder.finish();
    ASSERT_TRUE(rec.file.commit(&why)) << why;
  }
  EXPECT_TRUE(fs::is_regular_file(platform::path_of(name)));
  testing_app::TestApp t(false, {1280, 800}, dir);
  t.start();
  std::ostringstream out;
  app::ScriptRunner runner(t.app, t.dialogs, t.system, out);
  EXPECT_EQ(runner.run_file(name), 0) << out.str();
  EXPECT_EQ(t.app.engine.frame(), 1);
}
#endif
