// Libraries are looked up only by absolute paths: beside the program and in
// its package's folder, never in the current folder through the search path.
#include "platform/library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_app.h"

namespace fs = std::filesystem;

#ifdef PICTAVINE_SCREEN_LIBRARY
TEST(Library, FoundBesideTheProgramButNeverInTheCurrentFolder) {
  // The tests run from the build folder's program, where the screen library lies too.
  std::string why;
  EXPECT_TRUE(platform::open_library(platform::screen_library_file(), &why)) << why;

  // A library only in the current folder, with an empty search-path entry
  // (which the system reads as the current folder), is not loaded.
  const fs::path dir = testing_app::temp_folder("library");
  const std::string probe = "libpictavine-probe.so";
  fs::copy_file(PICTAVINE_SCREEN_LIBRARY, dir / probe);
  const fs::path before = fs::current_path();
  const char* old = std::getenv("LD_LIBRARY_PATH");
  const std::string saved = old ? old : "";
  setenv("LD_LIBRARY_PATH", ":", 1);
  fs::current_path(dir);
  why.clear();
  EXPECT_FALSE(platform::open_library(probe, &why));
  EXPECT_NE(why.find("not found"), std::string::npos) << why;
  // Named by its path, it loads.
  EXPECT_TRUE(platform::open_library((dir / probe).string(), &why)) << why;
  fs::current_path(before);
  if (old)
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  else
    unsetenv("LD_LIBRARY_PATH");
  std::error_code ec;
  fs::remove_all(dir, ec);
}
#endif
