#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/picture_files.h"
#include "platform/text_file.h"
#include "render/image_io.h"
#include "test_app.h"

namespace fs = std::filesystem;

TEST(Paths, Utf8AndUtf16ConvertBothWays) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"plain name.png", u"plain name.png"},
      {"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", u"Caf\u00E9 \u65E5\u672C"},
      {"\xF0\x9F\x8C\x85 sunrise", u"\U0001F305 sunrise"},    // a surrogate pair
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\uFFFF\U0010FFFF"},  // the ends of the planes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::utf16_of(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(platform::utf8_of(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Paths, MalformedTextBecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFD"
       "b"},                            // never a UTF-8 byte
      {"a\xC3", u"a\uFFFD"},            // cut short at the end
      {"\xC3(", u"\uFFFD("},            // cut short by a plain byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},    // overlong
      {"\xED\xA0\x80", u"\uFFFD"},      // a surrogate written as UTF-8
      {"\xF4\x90\x80\x80", u"\uFFFD"},  // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(platform::utf16_of(c.utf8), c.utf16);
  // A lone surrogate has no UTF-8 form.
  EXPECT_EQ(platform::utf8_of(std::u16string{u'x', static_cast<char16_t>(0xD83C)}), "x\xEF\xBF\xBD");
}

// Names with spaces, accents, CJK and emoji reach the system as they are: the
// files the program writes are found under those names by the system's own
// listing, and read back.
TEST(Paths, PicturesAndTextFilesUnderUnicodeNames) {
  const std::string dir = testing_app::temp_folder("names");
  const std::string folder = platform::join_path(dir, "Kestrel Loft \xE6\x97\xA5\xE6\x9C\xAC");
  std::error_code ec;
  fs::create_directories(platform::path_of(folder), ec);
  ASSERT_FALSE(ec) << ec.message();
  render::Bitmap b(3, 2);
  b.at(0, 0) = 0xFF0000FFu;  // blue at the top left, red elsewhere: flips show
  for (int y = 0; y < 2; ++y)
    for (int x = y == 0 ? 1 : 0; x < 3; ++x) b.at(x, y) = 0xFFFF0000u;
  const std::string names[] = {"my picture.png", "caf\xC3\xA9.png", "\xF0\x9F\x8C\x85 sunrise.png"};
  for (const std::string& name : names) {
    const std::string path = platform::join_path(folder, name);
    std::string error;
    ASSERT_TRUE(platform::write_png_file(path, b, b.rect(), &error)) << name << ": " << error;
    auto back = platform::load_image_file(path, &error);
    ASSERT_TRUE(back) << name << ": " << error;
    EXPECT_TRUE(*back == b) << name;
    EXPECT_TRUE(platform::file_exists(path)) << name;
  }
  int listed = 0;
  for (const auto& e : fs::directory_iterator(platform::path_of(folder))) {
    const std::string name = platform::text_of(e.path().filename());
    EXPECT_NE(std::find(std::begin(names), std::end(names), name), std::end(names)) << name;
    ++listed;
  }
  EXPECT_EQ(listed, 3);
  const std::string note = platform::join_path(folder, "\xF0\x9F\x93\x9D note.txt");
  ASSERT_TRUE(platform::write_line(note, "\xE2\x82\xAC 5"));
  EXPECT_EQ(platform::read_first_line(note), "\xE2\x82\xAC 5");
  fs::remove_all(platform::path_of(dir), ec);
}

TEST(Paths, TheProgramFolderHoldsTheRunningProgram) {
  const std::string folder = platform::program_folder();
  ASSERT_FALSE(folder.empty());
  std::error_code ec;
  EXPECT_TRUE(fs::is_directory(platform::path_of(folder), ec)) << folder;
}
