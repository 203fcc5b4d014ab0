#include "platform/data_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_app.h"

namespace fs = std::filesystem;

TEST(DataDir, BesideAnInstalledProgramElseTheSourceTree) {
  std::string root = testing_app::temp_folder("prefix");
  fs::create_directories(root + "/bin");
  fs::create_directories(root + "/build");
  // A build folder has no share/pictavine beside it: the fallback.
  EXPECT_EQ(platform::data_dir_for(root + "/build/pictavine", "/src/assets"), "/src/assets");
  EXPECT_EQ(platform::data_dir_for(root + "/bin/pictavine", "/src/assets"), "/src/assets");
  EXPECT_EQ(platform::data_dir_for("", "/src/assets"), "/src/assets");
  // An installed one finds its own data, whatever the prefix.
  fs::create_directories(root + "/share/pictavine");
  EXPECT_EQ(fs::path(platform::data_dir_for(root + "/bin/pictavine", "/src/assets")),
            fs::path(root + "/share/pictavine").lexically_normal());
  // This test program runs from its build folder: the source tree's data, with the demo in it.
  EXPECT_TRUE(fs::is_regular_file(platform::data_file("demo.script")));
  EXPECT_TRUE(fs::is_regular_file(platform::data_file("def_pic.png")));
  fs::remove_all(root);
}
