/*
 * Runs the desktop file dialogs and the URL opener against small shell scripts written into a
 * temporary folder, so no real dialog or opener is started. The scripts record what they were
 * given in files there, and the tests compare those files, the returned path and what is left on
 * disk. The dialogs object is also given a folder of its own, which is the starting place until
 * another is remembered and the home of lastfolder.txt. The usual fake dialog waits for a marker
 * file that the pump callback creates, which proves that the callback runs while a dialog is open.
 */
#include "platform/desktop/desktop_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace platform::desktop;
namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer and not a literal.
    std::string tmpl = (fs::temp_directory_path() / "pictavine-test-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // With an error_code a failed removal is reported there instead of thrown; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A file that cannot be opened reads as an empty string, so a script that never ran shows up as a
// mismatch with the expected text.
std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path write_script(const fs::path& p, const std::string& body) {
  // The stream is a temporary, closed at the end of this statement. The text must be flushed
  // before the script runs, and Linux refuses to execute a file that is still open for writing.
  std::ofstream(p) << "#!/bin/sh\n" << body;
  chmod(p.c_str(), 0755);
  return p;
}

// A stand-in dialog program: records its arguments one per line, waits until
// the test's pump callback has run (so a runner that does not pump would never
// see it finish), then prints `answer` and exits with `code`.
fs::path fake_dialog(const TempDir& dir, const std::string& answer, int code) {
  std::string d = dir.path.string();
  // The wait is bounded: 1000 sleeps of 0.01 s, about 10 s, then exit code 3 with nothing printed,
  // so a missing pump fails the test instead of hanging it. Each run overwrites args.txt. An empty
  // answer prints no line at all, as a cancelled dialog does. Folder and answer stand in single
  // quotes, so they may hold spaces but no single quote.
  return write_script(dir.path / "fake-dialog",
                      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + d +
                          "/args.txt'\n"
                          "i=0\n"
                          "while [ ! -f '" +
                          d +
                          "/pumped' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
                          "[ -f '" +
                          d + "/pumped' ] || exit 3\n" +
                          (answer.empty() ? "" : "printf '%s\\n' '" + answer + "'\n") + "exit " +
                          std::to_string(code) + "\n");
}

std::function<void()> marking_pump(const TempDir& dir, int& calls) {
  // Both are captured by reference, so the folder and the counter must outlive the dialogs object
  // holding this callback. Only the call that finds the counter at 0 creates the marker, and the
  // file stays, so a second dialog in the same folder does not wait.
  return [&dir, &calls] {
    if (calls++ == 0) std::ofstream(dir.path / "pumped") << "";
  };
}

}  // namespace

TEST(DesktopFilters, ConvertsToZenityAndKdialogSyntax) {
  // zenity takes one string per pair, name first, with the semicolons turned into spaces.
  EXPECT_EQ(zenity_filters("Pictures|*.png;*.jpg"), std::vector<std::string>{"Pictures | *.png *.jpg"});
  EXPECT_EQ(zenity_filters("PNG|*.png|All files|*"),
            (std::vector<std::string>{"PNG | *.png", "All files | *"}));
  EXPECT_TRUE(zenity_filters("").empty());
  // A name with no patterns after it makes no filter.
  EXPECT_TRUE(zenity_filters("Name only").empty());
  // kdialog takes a single string instead: patterns before the name, and a newline between pairs.
  EXPECT_EQ(kdialog_filter("Pictures|*.png;*.jpg|GIF|*.gif"), "*.png *.jpg|Pictures\n*.gif|GIF");
  // Both cases of an ending reach both programs: GTK's patterns are case-sensitive.
  EXPECT_EQ(zenity_filters("Image file|*.png;*.PNG;*.JPG"),
            std::vector<std::string>{"Image file | *.png *.PNG *.JPG"});
  EXPECT_EQ(kdialog_filter("Image file|*.png;*.PNG;*.JPG"), "*.png *.PNG *.JPG|Image file");
}

// A name typed without an ending is saved as NAME.png; when that file exists the
// user is asked about it, since the dialog asked only about NAME.
TEST(ZenityDialogs, SaveNameWithoutAnEndingGetsPngAndAsksBeforeReplacing) {
  struct Case {
    const char* typed;
    bool exists;   // NAME.png is there already
    int question;  // the question's exit code: 0 replace, 1 keep
    // A name inside the test's folder; empty when the user chose to keep the existing file.
    const char* saved;
    bool asked;
  } cases[] = {
      {"work", false, 0, "work.png", false},       {"work.png", true, 0, "work.png", false},
      {"work", true, 0, "work.png", true},         {"work", true, 1, "", true},
      {"photo.jpg", false, 0, "photo.jpg", false},
  };
  for (const Case& c : cases) {
    for (DialogKind kind : {DialogKind::Zenity, DialogKind::Kdialog}) {
      // A fresh folder for each case and program, so asked.txt from one round cannot be taken for
      // the next one's.
      TempDir dir;
      const std::string d = dir.path.string();
      if (c.exists) std::ofstream(dir.path / "work.png") << "earlier";
      // Answers the save dialog with the typed name; a question is logged and answered.
      fs::path program = write_script(dir.path / "fake-dialog",
                                      "case \"$*\" in *--question*|*--warningyesno*) echo \"$*\" > '" + d +
                                          "/asked.txt'; exit " + std::to_string(c.question) +
                                          ";; esac\nprintf '%s\\n' '" + d + "/" + c.typed + "'\n");
      ZenityDialogs dialogs(d, nullptr, {{kind, program.string()}});
      const std::string saved = dialogs.save_file("PNG file|*.png");
      // For "work" with work.png present and question code 1, the script prints the path ending in
      // /work, the ending is added, the question exits with 1, and the result is empty. The test
      // on the first character keeps that expectation from becoming the bare folder and a slash.
      EXPECT_EQ(saved, *c.saved ? d + "/" + c.saved : "") << c.typed;
      EXPECT_EQ(fs::exists(dir.path / "asked.txt"), c.asked) << c.typed;
      if (c.asked) {
        EXPECT_NE(read_text(dir.path / "asked.txt").find("work.png already exists"), std::string::npos);
      }
      if (c.exists) {
        EXPECT_EQ(read_text(dir.path / "work.png"), "earlier") << "the dialog writes nothing";
      }
    }
  }
}

TEST(ZenityDialogs, OpenPassesArgumentsPumpsAndRemembersTheFolder) {
  TempDir dir;
  fs::create_directories(dir.path / "my pics");
  // Spaces in both folder and file name show that the printed path is taken whole.
  std::string chosen = (dir.path / "my pics" / "a b.png").string();
  int pumps = 0;
  ZenityDialogs dialogs(dir.path.string(), marking_pump(dir, pumps),
                        {{DialogKind::Zenity, fake_dialog(dir, chosen, 0).string()}});

  EXPECT_EQ(dialogs.open_file("Pictures|*.png;*.jpg"), chosen);
  EXPECT_GE(pumps, 1);
  EXPECT_EQ(read_text(dir.path / "args.txt"), "--file-selection\n--filename=" + dir.path.string() +
                                                  "/\n--file-filter=Pictures | *.png *.jpg\n");
  EXPECT_EQ(dialogs.last_folder(), (dir.path / "my pics").string());

  // The next dialog starts where the last one ended, even in a new run.
  ZenityDialogs again(dir.path.string(), marking_pump(dir, pumps),
                      {{DialogKind::Zenity, (dir.path / "fake-dialog").string()}});
  // The new object learns the folder only from what the first one stored. It runs the same script,
  // so the answer is the same.
  EXPECT_EQ(again.save_file("PNG|*.png"), chosen);
  EXPECT_EQ(read_text(dir.path / "args.txt"),
            "--file-selection\n--save\n--confirm-overwrite\n--filename=" + (dir.path / "my pics").string() +
                "/\n--file-filter=PNG | *.png\n");
}

TEST(ZenityDialogs, CancelReturnsNothingAndKeepsTheFolder) {
  TempDir dir;
  int pumps = 0;
  ZenityDialogs dialogs(dir.path.string(), marking_pump(dir, pumps),
                        {{DialogKind::Zenity, fake_dialog(dir, "", 1).string()}});
  EXPECT_EQ(dialogs.open_file("PNG|*.png"), "");
  // A cancel must not record a folder, or the next dialog would start somewhere the user never
  // chose.
  EXPECT_FALSE(fs::exists(dir.path / "lastfolder.txt"));
}

TEST(ZenityDialogs, FallsBackToKdialogArguments) {
  TempDir dir;
  int pumps = 0;
  ZenityDialogs dialogs(dir.path.string(), marking_pump(dir, pumps),
                        {{DialogKind::Zenity, (dir.path / "no-zenity").string()},
                         {DialogKind::Kdialog, fake_dialog(dir, "/x/y.png", 0).string()}});
  EXPECT_EQ(dialogs.save_file("PNG|*.png"), "/x/y.png");
  // The first program does not exist, so the second is tried, with its own syntax: the start
  // folder and the filter follow the option as plain arguments.
  EXPECT_EQ(read_text(dir.path / "args.txt"), "--getsavefilename\n" + dir.path.string() + "/\n*.png|PNG\n");
}

// A folder named like an option reaches kdialog as an absolute path, which no
// option starts like; the folder remembered is written whole, as the counters are.
TEST(ZenityDialogs, KdialogGetsAFolderThatCannotBeReadAsAnOption) {
  TempDir dir;
  fs::create_directory(dir.path / "-x");
  const fs::path before = fs::current_path();
  // "-x" is relative, so it resolves only while the current folder is its parent. The old folder
  // is restored before the checks, so later tests and the removal of this folder are not affected.
  fs::current_path(dir.path);
  int pumps = 0;
  ZenityDialogs dialogs(
      "-x", marking_pump(dir, pumps),
      {{DialogKind::Kdialog, fake_dialog(dir, (dir.path / "-x" / "a.png").string(), 0).string()}});
  std::string chosen = dialogs.open_file("PNG|*.png");
  fs::current_path(before);
  EXPECT_EQ(chosen, (dir.path / "-x" / "a.png").string());
  EXPECT_EQ(read_text(dir.path / "args.txt"),
            "--getopenfilename\n" + (dir.path / "-x").string() + "/\n*.png|PNG\n");
  EXPECT_EQ(read_text(dir.path / "-x" / "lastfolder.txt"), (dir.path / "-x").string() + "\n");
  for (const auto& e : fs::directory_iterator(dir.path / "-x"))
    EXPECT_EQ(e.path().filename(), "lastfolder.txt") << "nothing else is left in the folder";
}

TEST(ZenityDialogs, NoDialogProgramWarnsOnce) {
  TempDir dir;
  ZenityDialogs dialogs(dir.path.string(), nullptr,
                        {{DialogKind::Zenity, (dir.path / "no-zenity").string()},
                         {DialogKind::Kdialog, (dir.path / "no-kdialog").string()}});
  // Capturing starts before the first call, so the two failed dialogs together must account for
  // exactly one warning line.
  testing::internal::CaptureStderr();
  EXPECT_EQ(dialogs.open_file("PNG|*.png"), "");
  EXPECT_EQ(dialogs.save_file("PNG|*.png"), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "pictavine: no file dialog program (zenity or kdialog) found\n");
  // The window's notice comes from here, after every run that found none.
  EXPECT_EQ(dialogs.unavailable(), "No file dialog: install zenity");
  EXPECT_EQ(dialogs.open_file("PNG|*.png"), "");
  EXPECT_EQ(dialogs.unavailable(), "No file dialog: install zenity");
}

TEST(ZenityDialogs, AShownDialogIsAvailable) {
  TempDir dir;
  int pumps = 0;
  ZenityDialogs dialogs(dir.path.string(), marking_pump(dir, pumps),
                        {{DialogKind::Zenity, fake_dialog(dir, "", 1).string()}});
  // A cancel and a missing program both return an empty path; unavailable() is what tells them
  // apart.
  EXPECT_EQ(dialogs.open_file("PNG|*.png"), "");
  EXPECT_EQ(dialogs.unavailable(), "");
}

TEST(DesktopSystem, OpenUrlPassesTheAddressAsOneArgumentWithoutAShell) {
  TempDir dir;
  std::string d = dir.path.string();
  // The opener writes to url.tmp and then renames it, so the polling loop below can never read a
  // half-written url.txt.
  fs::path opener = write_script(dir.path / "fake-open", "printf '%s|%s' \"$#\" \"$1\" > '" + d +
                                                             "/url.tmp'\n"
                                                             "mv '" +
                                                             d + "/url.tmp' '" + d + "/url.txt'\n");
  DesktopSystem system({1920, 1080}, d, opener.string());
  EXPECT_EQ(system.platform_type(), 0);
  EXPECT_EQ(system.display_size(), (platform::Size{1920, 1080}));
  EXPECT_EQ(system.storage_permission(true), 1);
  EXPECT_EQ(system.public_folder("maker", "product"), d);

  // Through a shell, the space would split the address, & and ; would end commands, and either
  // touch would create the file "pwned".
  std::string url = "https://example.org/a b?x=1&y=$(touch " + d + "/pwned);`touch " + d + "/pwned`";
  system.open_url(url);
  // open_url must not wait; the fake opener finishes on its own.
  for (int i = 0; i < 1000 && (!fs::exists(dir.path / "url.txt") || system.running() > 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // reap() collects openers that have ended, which lets running() fall to 0. The loop needs both
    // that and url.txt, and gives up after about 10 s.
    system.reap();
  }
  // The 1 is the script's argument count: the address arrived unsplit.
  EXPECT_EQ(read_text(dir.path / "url.txt"), "1|" + url);
  EXPECT_FALSE(fs::exists(dir.path / "pwned"));
  EXPECT_EQ(system.running(), 0u);
}
