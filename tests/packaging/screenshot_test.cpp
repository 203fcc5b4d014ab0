// The README's screenshot is what the program draws now: packaging/screenshot.script
// run headless gives packaging/screenshot.png again (scripts/screenshot.sh redraws it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/script.h"
#include "platform/picture_files.h"
#include "render/image_io.h"
#include "test_app.h"

namespace fs = std::filesystem;

TEST(Screenshot, TheReadmesPictureIsWhatTheScriptDrawsNow) {
  const fs::path packaging = fs::path(PICTAVINE_TEST_DIR) / ".." / "packaging";
  testing_app::TestApp t;
  // The script writes beside itself: a copy of it in the test's own folder.
  fs::copy_file(packaging / "screenshot.script", fs::path(t.workdir) / "screenshot.script");
  std::ostringstream out;
  app::ScriptRunner runner(t.app, t.dialogs, t.system, out);
  t.start();
  ASSERT_EQ(runner.run_file((fs::path(t.workdir) / "screenshot.script").string()), 0) << out.str();
  auto drawn = platform::load_image_file((fs::path(t.workdir) / "screenshot.png").string());
  auto kept = platform::load_image_file((packaging / "screenshot.png").string());
  ASSERT_TRUE(drawn && kept);
  ASSERT_EQ(drawn->width(), kept->width());
  ASSERT_EQ(drawn->height(), kept->height());
  // Up to 2 levels a channel: a build's rounding, never a changed look.
  int differing = 0;
  for (int y = 0; y < kept->height(); ++y)
    for (int x = 0; x < kept->width(); ++x) {
      const render::Rgba a = drawn->get(x, y), b = kept->get(x, y);
      if (std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2 || a.a != b.a)
        ++differing;
    }
  EXPECT_EQ(differing, 0) << "packaging/screenshot.png is out of date: run bash scripts/screenshot.sh";
}
