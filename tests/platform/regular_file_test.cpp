// Reading whole files: only regular files within a size cap, refused at once otherwise.
#include "platform/regular_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "test_app.h"

namespace fs = std::filesystem;

TEST(RegularFile, ReadsRegularFilesWithinTheCapAndRefusesEverythingElseAtOnce) {
  const fs::path dir = testing_app::temp_folder("regular");
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // anything reads it.
  std::ofstream(dir / "five.txt", std::ios::binary) << "12345";
  std::ofstream(dir / "empty.txt", std::ios::binary).flush();
  fs::create_directory(dir / "folder");
#ifndef _WIN32
  // Node makes no FIFOs.
#ifndef __EMSCRIPTEN__
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: opening it to read would wait
#endif
  // Nothing creates gone.txt, so the link itself exists but its target does not, which must be
  // told apart from a plain missing name.
  fs::create_symlink(dir / "gone.txt", dir / "dangling");
#endif
  struct Case {
    fs::path file;
    // The cap is inclusive: the five bytes of five.txt are read at 5 and refused at 4.
    std::uint64_t cap;
    // Other text must match the reason exactly, while an empty string accepts any reason that is
    // not empty.
    const char* why;  // nullptr: read
    std::size_t size;
  };
  // clang-format off
  const Case cases[] = {
      {dir / "five.txt",  5,  nullptr,                  5},
      {dir / "empty.txt", 5,  nullptr,                  0},
      {dir / "five.txt",  4,  "file too large",         0},
      {dir / "folder",    64, "is a folder",            0},
      {dir / "missing",   64, "",                       0},
#ifndef _WIN32
      {"/dev/zero",       64, "not a regular file",     0},
#ifndef __EMSCRIPTEN__
      {dir / "fifo",      64, "not a regular file",     0},
#endif
      {dir / "dangling",  64, "link to a missing file", 0},
#endif
  };
  // clang-format on
  for (const Case& c : cases) {
    // Declared afresh for each case, so a reason left by an earlier refusal cannot satisfy a later
    // check.
    std::string why;
    auto bytes = platform::read_regular_file(c.file, c.cap, &why);
    if (!c.why) {
      ASSERT_TRUE(bytes) << c.file << ": " << why;
      EXPECT_EQ(bytes->size(), c.size) << c.file;
    } else {
      EXPECT_FALSE(bytes) << c.file;
      if (*c.why)
        EXPECT_EQ(why, c.why) << c.file;
      else
        EXPECT_FALSE(why.empty()) << c.file;
    }
  }
  std::error_code ec;
  // With an error code passed, a failed removal is not thrown and does not fail the test.
  fs::remove_all(dir, ec);
}
