// The touch save: which names it takes, the name files, and what the user is
// told when a folder or a picture cannot be written.

#include "saving/touch_save.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/text_file.h"
#include "test_app.h"

using testing_app::TestApp;
using ScriptedKind = platform::headless::ScriptedDialogs::Kind;
namespace fs = std::filesystem;

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TouchSave, WindowsKeepsDeviceNamesAndSomeCharactersForItself) {
  struct Case {
    const char* name;
    bool refused;
  } cases[] = {
      {"beach.png", false}, {"Trips", false},  {"Été 2024", false}, {"console", false}, {"COM10", false},
      {"com0.png", false},  {"CON", true},     {"con.png", true},   {"Nul", true},      {"aux .png", true},
      {"PRN", true},        {"COM1", true},    {"lpt9.png", true},  {"Trips.", true},   {"Trips ", true},
      {"a*b", true},        {"a?b", true},     {"a<b", true},       {"a>b", true},      {"a|b", true},
      {"a\"b", true},       {"C:beach", true}, {"tab\there", true},
  };
  for (const Case& c : cases) {
    const std::string why = saving::system_name_refusal(c.name, saving::NameRules::Windows);
    EXPECT_EQ(!why.empty(), c.refused) << c.name << ": " << why;
    // Elsewhere each of them is a good name.
    EXPECT_EQ(saving::system_name_refusal(c.name, saving::NameRules::Posix), "") << c.name;
  }
  EXPECT_EQ(saving::system_name_refusal("con.png", saving::NameRules::Windows),
            "Windows keeps the name con for a device");
  EXPECT_EQ(saving::name_refusal_text("NUL", "NUL.png", false, saving::NameRules::Windows),
            "Not saved: Windows keeps the name NUL for a device");
}

TEST(TouchSave, TheProgramsOwnFileNamesAreRecognisedInAnyCase) {
  for (const char* own :
       {"isNamed.txt", "theName.txt", "osFName.txt", "BnWA.txt", "bnwb.TXT", "ldcheck.txt", "bkg.png",
        "BKG.PNG", "def_pic.png", "Colorized_A1.png", "colorized_b12.png", "Line_draw0.png"})
    EXPECT_TRUE(saving::program_file_name(own)) << own;
  for (const char* other :
       {"isNamed", "bkg", "Trips", "Colorized_A.png", "Line_drawx.png", "Colorized_A1.jpg"})
    EXPECT_FALSE(saving::program_file_name(other)) << other;
}

struct Touch : TestApp {
  Touch(std::string dir = "") : TestApp(true, {1024, 600}, std::move(dir)) { start_work_room(); }
  // The folder named through the Settings row, as the strip's cell asks for it.
  void name_folder(const std::string& name) {
    st().effect = effect::kSettings;
    dialogs.queue(ScriptedKind::Text, {false, {name}});
    auto* strip = find("dctrl");
    mouse(static_cast<int>(strip->x) + 175, 10);
    button(true);
    frames(1);
    button(false);
    frames(12);
  }
  // A picture of both layers saved under `name`.
  void save_picture(const std::string& name) {
    st().saveorload = 3;
    st().savechoice = 1;
    dialogs.queue(ScriptedKind::Text, {false, {name}});
    saving::ask_picture_name(app);
    frames(6);
  }
  std::string last_toast() const { return system.toasts.empty() ? "" : system.toasts.back(); }
};

TEST(TouchSave, AFolderNamedAsOneOfTheProgramsFilesIsRefusedAndEveryFileStays) {
  Touch t;
  t.name_folder("Trips");
  ASSERT_EQ(t.st().namefolder, 0);
  const std::string trips = t.st().folder1;
  // Files the program keeps in its storage, each there before the name is typed.
  std::ofstream(t.workdir + "/BnWA.txt", std::ios::binary) << "3\n";
  std::ofstream(t.workdir + "/ldcheck.txt") << "2\n";
  for (const char* name :
       {"isNamed.txt", "theName.txt", "osFName.txt", "BnWA.txt", "ldcheck.txt", "bkg.png", "BNWA.TXT"}) {
    SCOPED_TRACE(name);
    t.name_folder(name);
    EXPECT_EQ(t.last_toast(), std::string("Not saved: ") + name + " is one of the program's own files");
    EXPECT_EQ(t.st().namefolder, 0);  // the earlier folder stays
    EXPECT_EQ(t.st().folder1, trips);
    EXPECT_FALSE(fs::is_directory(t.workdir + "/" + name));
  }
  EXPECT_EQ(contents(t.workdir + "/isNamed.txt"), "0");
  EXPECT_EQ(contents(t.workdir + "/theName.txt"), trips);
  EXPECT_EQ(contents(t.workdir + "/osFName.txt"), "Trips\\");
  EXPECT_EQ(contents(t.workdir + "/BnWA.txt"), "3\n");
  // The next start finds every file as written.
  const std::string dir = t.workdir;
  t.workdir = testing_app::temp_folder("unused");  // keeps `dir` for the next start
  Touch again(dir);
  EXPECT_EQ(again.st().namefolder, 0);
  EXPECT_EQ(again.st().folder1, trips);
  EXPECT_EQ(again.st().fldrname, "Trips\\");
  EXPECT_EQ(again.st().inc1, 3);
}

TEST(TouchSave, APictureNamedAsTheCanvasIsRefusedInTheProgramsStorage) {
  Touch t;
  t.st().namefolder = 0;
  t.st().folder1 = "";
  std::ofstream(t.workdir + "/bkg.png") << "canvas";
  t.save_picture("bkg");
  EXPECT_EQ(t.last_toast(), "Not saved: bkg.png is one of the program's own files");
  EXPECT_EQ(contents(t.workdir + "/bkg.png"), "canvas");
  EXPECT_EQ(t.st().saveorload, 3);  // the user may type another name
  EXPECT_EQ(t.st().lock, 0);
  // In a public folder the name is the user's to take.
  const std::string folder = t.workdir + "/Trips";
  fs::create_directories(folder);
  t.st().folder1 = folder;
  t.save_picture("bkg");
  EXPECT_TRUE(fs::exists(folder + "/bkg.png"));
  EXPECT_EQ(t.last_toast(), "Kestrel Loft\\Pictavine\\bkg.png");
}

TEST(TouchSave, DeviceNamesAreRefusedWhereTheSystemKeepsThem) {
  Touch t;
  t.name_folder("NUL");
  if (saving::kSystemNameRules == saving::NameRules::Windows) {
    EXPECT_EQ(t.last_toast(), "Not saved: Windows keeps the name NUL for a device");
    EXPECT_EQ(t.st().namefolder, 1);
  } else {
    EXPECT_EQ(t.st().fldrname, "NUL\\");
    EXPECT_TRUE(fs::is_directory(t.workdir + "/NUL"));
  }
}

TEST(TouchSave, AFolderThatCannotBeMadeIsToldAndTheEarlierOneKept) {
  Touch t;
  t.name_folder("Trips");
  const std::string trips = t.st().folder1;
  std::ofstream(t.workdir + "/Beach") << "a file, not a folder";
  t.name_folder("Beach");
  EXPECT_EQ(t.last_toast().rfind("Could not make folder Beach: ", 0), 0u) << t.last_toast();
  EXPECT_EQ(t.st().namefolder, 0);
  EXPECT_EQ(t.st().folder1, trips);
  EXPECT_EQ(t.st().fldrname, "Trips\\");
  EXPECT_EQ(contents(t.workdir + "/theName.txt"), trips);
  // With no folder named before, none is named now.
  Touch fresh;
  std::ofstream(fresh.workdir + "/Beach") << "a file";
  fresh.name_folder("Beach");
  EXPECT_EQ(fresh.st().namefolder, 1);
  EXPECT_FALSE(fs::exists(fresh.workdir + "/isNamed.txt"));
}

TEST(TouchSave, TheNameFilesChangeAllOrNone) {
  // Each of the three in turn cannot be written (a folder stands in its place).
  for (const char* blocked : {saving::kIsNamedFile, saving::kTheNameFile, saving::kFolderNameFile}) {
    SCOPED_TRACE(blocked);
    Touch t;
    t.name_folder("Trips");
    const std::string earlier[3] = {contents(t.workdir + "/isNamed.txt"),
                                    contents(t.workdir + "/theName.txt"),
                                    contents(t.workdir + "/osFName.txt")};
    fs::remove(t.workdir + "/" + blocked);
    fs::create_directories(t.workdir + "/" + blocked);
    t.name_folder("Beach");
    EXPECT_EQ(t.last_toast().rfind("Folder Beach not remembered: ", 0), 0u) << t.last_toast();
    // This run saves into the new folder; the files still name the earlier one.
    EXPECT_EQ(t.st().fldrname, "Beach\\");
    int k = 0;
    for (const char* name : {saving::kIsNamedFile, saving::kTheNameFile, saving::kFolderNameFile}) {
      if (std::string(name) != blocked) {
        EXPECT_EQ(contents(t.workdir + "/" + name), earlier[k]) << name;
      }
      ++k;
    }
  }
  // Written for the first time and failing: the ones written before it are gone again.
  Touch t;
  fs::create_directories(t.workdir + "/" + std::string(saving::kFolderNameFile));
  t.name_folder("Trips");
  EXPECT_FALSE(fs::exists(t.workdir + "/isNamed.txt"));
  EXPECT_FALSE(fs::exists(t.workdir + "/theName.txt"));
}

TEST(TouchSave, AFailedExportSaysCouldNotSaveWithTheNameAndWhy) {
  struct Case {
    const char* what;
    std::string name;
    std::function<std::string(Touch&)> folder;  // folder1 for the save
  } cases[] = {
      {"name too long", std::string(252, 'n'), [](Touch& t) { return t.workdir; }},
      {"folder gone, a file in its place", "beach",
       [](Touch& t) {
         std::ofstream(t.workdir + "/Trips") << "a file";
         return t.workdir + "/Trips";
       }},
#ifdef __linux__
      {"a folder no one may write, root included", "beach", [](Touch&) { return std::string("/proc"); }},
#endif
#ifndef _WIN32
      {"read-only folder", "beach",
       [](Touch& t) {
         fs::create_directories(t.workdir + "/Locked");
         ::chmod((t.workdir + "/Locked").c_str(), 0555);
         return t.workdir + "/Locked";
       }},
#endif
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
#ifndef _WIN32
    if (std::string(k.what) == "read-only folder" && ::geteuid() == 0) continue;  // root writes there
#endif
    Touch t;
    t.st().namefolder = 0;
    t.st().fldrname = "Trips\\";
    t.st().folder1 = k.folder(t);
    testing::internal::CaptureStderr();
    t.save_picture(k.name);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string shown = "Trips\\" + k.name + ".png";
    EXPECT_EQ(t.last_toast().rfind("Could not save " + shown + ": ", 0), 0u) << t.last_toast();
    EXPECT_GT(t.last_toast().size(), ("Could not save " + shown + ": ").size());  // and why
#ifndef __EMSCRIPTEN__  // under node the program's standard error is not the descriptor captured
    EXPECT_NE(err.find("could not save"), std::string::npos);
#endif
    EXPECT_EQ(std::count(t.system.toasts.begin(), t.system.toasts.end(), shown), 0);
    EXPECT_EQ(t.st().saveorload, 0);
    EXPECT_EQ(t.st().lock, 0);
#ifndef _WIN32
    ::chmod((t.workdir + "/Locked").c_str(), 0755);
#endif
  }
}

}  // namespace
