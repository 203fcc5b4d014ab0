// The Windows backend's own rules; built and run for Windows only (under Wine here).

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/atomic_file.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "platform/picture_files.h"
#include "platform/text_file.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_window.h"
#include "render/image_io.h"
#include "test_app.h"

namespace fs = std::filesystem;
using namespace platform;

// Keys the program has no code for give -1. Letters and digits keep their value, since Windows
// numbers those keys by their ASCII capitals and digits, and the number pad's digits fold into the
// same codes.
TEST(Win32Keys, VirtualKeysAreTheProgramsCodes) {
  struct Case {
    int vk, code;
  } cases[] = {
      {VK_BACK, keys::kBackspace},
      {VK_RETURN, keys::kEnter},
      {VK_ESCAPE, keys::kEscape},
      {VK_SPACE, keys::kSpace},
      {VK_END, keys::kEnd},
      {VK_LEFT, keys::kLeft},
      {VK_UP, keys::kUp},
      {VK_RIGHT, keys::kRight},
      {VK_DOWN, keys::kDown},
      {'A', 'A'},
      {'Z', 'Z'},
      {'0', '0'},
      {'9', '9'},
      {VK_NUMPAD0, '0'},
      {VK_NUMPAD7, '7'},
      {VK_NUMPAD9, '9'},
      {VK_SHIFT, keys::kShift},
      {VK_CONTROL, keys::kCtrl},
      {VK_MENU, -1},
      {VK_F1, 112},
      {VK_F2, -1},
      {VK_HOME, -1},
      {VK_DELETE, -1},
      {VK_TAB, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(win32::key_code_from_vk(c.vk), c.code) << "vk " << c.vk;
}

TEST(Win32Dialogs, FiltersBecomeFileTypes) {
  using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
  EXPECT_EQ(win32::dialog_filters("Image file|*.png;*.jpg;*.gif;*.bmp"),
            (Pairs{{L"Image file", L"*.png;*.jpg;*.gif;*.bmp"}}));
  EXPECT_EQ(win32::dialog_filters("PNG file|*.png|All|*.*"),
            (Pairs{{L"PNG file", L"*.png"}, {L"All", L"*.*"}}));
  // A pair whose patterns are only a separator and a space is dropped, and so is a last label with
  // no patterns after it. The UTF-8 bytes C3 BC become the single wide character U+00FC.
  EXPECT_EQ(win32::dialog_filters("Nothing|; |Bilder \xC3\xBC|*.png|dangling"),
            (Pairs{{L"Bilder \u00FC", L"*.png"}}));
  EXPECT_TRUE(win32::dialog_filters("").empty());
}

// The scheme is matched in either case and something must follow it. An address with a space is
// refused even when it starts with https.
TEST(Win32System, OnlyWebAddressesGoToTheShell) {
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://example.org/pictavine", true},
      {"http://example.org", true},
      {"HTTPS://EXAMPLE.ORG", true},
      {"https://", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"calc", false},
      {"mailto:someone@example.org", false},
      {"https://example.org/\" --argument", false},
      {"https://example.org/a b", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(win32::is_web_address(c.url), c.opened) << c.url;
}

TEST(Win32System, TheWorkingFolderIsUnderPictures) {
  const std::string folder = win32::default_working_folder();
  ASSERT_FALSE(folder.empty());
  const std::string tail = "\\Kestrel Loft\\Pictavine";
  // The sizes are unsigned: with a folder shorter than the tail, the subtraction below would wrap
  // round and substr would throw.
  ASSERT_GT(folder.size(), tail.size());
  EXPECT_EQ(folder.substr(folder.size() - tail.size()), tail);
}

// What is no regular file is refused, never read and never replaced: a
// folder, a device and a name that does not exist.
TEST(Win32Files, OnlyRegularFilesAreReadOrReplaced) {
  const std::string dir = testing_app::temp_folder("w32");
  const std::string folder = join_path(dir, "folder.png");
  fs::create_directory(path_of(folder));
  // NUL and CON name devices in Windows, whatever the working folder, so opening them can succeed
  // although there is no file; each refusal must also give a reason.
  for (const std::string& path :
       {folder, std::string("NUL"), std::string("CON"), join_path(dir, "missing.png")}) {
    std::string error;
    EXPECT_FALSE(platform::load_image_file(path, &error)) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
  const char data[] = "new";
  // The missing name is not in this list, because writing to a new name is allowed, as the first
  // write of the good file shows.
  for (const std::string& path : {folder, std::string("NUL")}) {
    std::string error;
    EXPECT_FALSE(write_file_atomically(path, data, 3, &error)) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
  EXPECT_TRUE(fs::is_directory(path_of(folder)));
  // A good file is replaced whole, and no temporary is left beside it.
  const std::string good = join_path(dir, "good \xF0\x9F\x8C\x85.txt");
  // The first write creates the file and the second replaces it. The name holds a character beyond
  // U+FFFF, which takes two UTF-16 units in a Windows path.
  ASSERT_TRUE(write_file_atomically(good, "old", 3));
  ASSERT_TRUE(write_file_atomically(good, data, 3));
  EXPECT_EQ(read_first_line(good), "new");
  int entries = 0;
  // Only regular files count, as folder.png is still in this folder.
  for (const auto& e : fs::directory_iterator(path_of(dir))) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1);
  fs::remove_all(path_of(dir));
}

// Temporaries of writers that are gone are removed; ours, other names and folders stay.
TEST(Win32Files, StaleTemporariesAreRemovedAndNothingElse) {
  const std::string dir = testing_app::temp_folder("w32stale");
  auto touch = [&](const std::string& name) { std::ofstream(path_of(join_path(dir, name))) << "x"; };
  // Process ids are multiples of four on Windows: 4294967 is none.
  touch(".pictavine-4294967.abcDEF");
  // This process is running, so its temporary is still in use and must stay.
  touch(".pictavine-" + std::to_string(GetCurrentProcessId()) + ".abcdef");
  touch("photo.png");
  // The ending is longer than the six characters of the others, so the name is no temporary's.
  touch(".pictavine-12.toolongname");
  // The name fits a stale temporary, six-letter ending included; only being a folder keeps it.
  fs::create_directory(path_of(join_path(dir, ".pictavine-4294967.folder")));
  EXPECT_EQ(remove_stale_temporaries(dir), 1);
  EXPECT_FALSE(file_exists(join_path(dir, ".pictavine-4294967.abcDEF")));
  EXPECT_TRUE(file_exists(join_path(dir, ".pictavine-" + std::to_string(GetCurrentProcessId()) + ".abcdef")));
  EXPECT_TRUE(file_exists(join_path(dir, "photo.png")));
  EXPECT_TRUE(file_exists(join_path(dir, ".pictavine-12.toolongname")));
  EXPECT_TRUE(fs::is_directory(path_of(join_path(dir, ".pictavine-4294967.folder"))));
  fs::remove_all(path_of(dir));
}
