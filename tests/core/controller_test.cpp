/*
 * Starts the program through TestApp and checks the state the controller leaves behind. A test
 * picks the desktop or touch variant and a display size, and may pass a working folder that
 * already holds files. Those files have to be written before start(), because the values are
 * checked right after it, without running a frame. The checks then read the shared state, the
 * engine's room and drawing size, and the window's size, running frames only where a timer or a
 * drawn picture matters.
 */
#include "core/controller.h"

#include <gtest/gtest.h>

#include "platform/text_file.h"
#include "test_app.h"

using testing_app::TestApp;

TEST(Controller, FirstRunWithoutFilesKeepsStartValues) {
  TestApp t;
  t.start();
  EXPECT_EQ(t.st().osys, 0);
  EXPECT_EQ(t.st().inc1, 0);
  EXPECT_EQ(t.st().inc2, 0);
  EXPECT_EQ(t.st().namefolder, 1);
  EXPECT_EQ(t.st().savebnwa, platform::join_path(t.workdir, "BnWA.txt"));
  EXPECT_EQ(t.st().folder1, "");
  EXPECT_FALSE(t.system.power_saving);
  // Start values of the twins that differ.
  EXPECT_EQ(t.st().blured2, 1);
  EXPECT_EQ(t.st().stretched, 100);
  EXPECT_EQ(t.st().stretched2, 1);
}

TEST(Controller, MovesToWorkRoomAfter25FramesWithItsComponents) {
  TestApp t;
  t.start();
  // The timer fires in the 25th frame and the room changes at the end of that same frame, so 24
  // frames still show startroom and one more is enough for alpharm1.
  EXPECT_EQ(t.find("controller")->timer(0), 25);
  t.frames(24);
  EXPECT_EQ(t.app.engine.room(), "startroom");
  t.frames(1);
  EXPECT_EQ(t.app.engine.room(), "alpharm1");
  for (const char* n :
       {"base_picture", "picture1", "menuselect", "watcher", "image_player", "loader", "loader2", "editpic1",
        "editpic2", "choosesaves", "object11", "object12", "object13", "object14", "object16"})
    EXPECT_NE(t.find(n), nullptr) << n;
  EXPECT_EQ(t.find("controller"), nullptr);
}

TEST(Controller, ReadsCountersOnDesktop) {
  std::string dir = testing_app::temp_folder("ctl");
  platform::write_number(platform::join_path(dir, "BnWA.txt"), 7);
  platform::write_number(platform::join_path(dir, "BnWB.txt"), 12);
  // The 0 differs from the start value 1, so the check on namefolder would notice if the desktop
  // read this file.
  platform::write_number(platform::join_path(dir, "isNamed.txt"), 0);  // touch variant only
  TestApp t(false, {1280, 800}, dir);
  t.start();
  EXPECT_EQ(t.st().inc1, 7);
  EXPECT_EQ(t.st().inc2, 12);
  EXPECT_EQ(t.st().namefolder, 1);
}

TEST(Controller, TouchVariantReadsFolderFilesAndFitsDisplay) {
  {
    TestApp t(true, {800, 480});
    t.start();
    EXPECT_EQ(t.st().osys, 1);
    EXPECT_EQ(t.st().savebnwa, "BnWA.txt");
    // From the public-folder service: on Linux a folder inside the working folder.
    EXPECT_EQ(t.st().folder1,
              platform::join_path(platform::join_path(t.workdir, "Kestrel Loft"), "Pictavine"));
    EXPECT_EQ(t.st().fldrname, "Kestrel Loft\\Pictavine\\");
    EXPECT_EQ(t.st().dw, 800);
    // Landscape keeps the full height and takes 4:3 of it as the width: 480 * 4 / 3 = 640.
    EXPECT_EQ(t.app.overlay_size, (platform::Size{640, 480}));
    // The frame is drawn at that size, in a window the size of the display.
    t.frames(1);
    const render::Bitmap& frame = t.app.engine.renderer().screen();
    EXPECT_EQ(frame.width(), 640);
    EXPECT_EQ(frame.height(), 480);
    EXPECT_EQ(t.window.size(), (platform::Size{800, 480}));
  }
  // A second start with a saved folder name: isNamed.txt holds 0, and both folder values now come
  // from the files instead of the public-folder service.
  std::string dir = testing_app::temp_folder("ctl");
  platform::write_number(platform::join_path(dir, "isNamed.txt"), 0);
  platform::write_line(platform::join_path(dir, "osFName.txt"), "Trips\\");
  platform::write_line(platform::join_path(dir, "theName.txt"), "/storage/Trips");
  platform::write_number(platform::join_path(dir, "BnWA.txt"), 3);
  TestApp t(true, {1024, 600}, dir);
  t.start();
  EXPECT_EQ(t.st().namefolder, 0);
  EXPECT_EQ(t.st().fldrname, "Trips\\");
  EXPECT_EQ(t.st().folder1, "/storage/Trips");
  EXPECT_EQ(t.st().inc1, 3);
  EXPECT_EQ(t.app.engine.surface_size(), (platform::Size{800, 600}));
  EXPECT_EQ(t.window.size(), (platform::Size{1024, 600}));
}

// The display is smaller than the window here, yet the frame and window keep 1024x720 and dw stays
// 1024 rather than becoming 800.
TEST(Controller, DesktopDoesNotFitTheDisplay) {
  TestApp t(false, {800, 480});
  t.start();
  t.frames(1);
  EXPECT_EQ(t.app.engine.renderer().screen().width(), 1024);
  EXPECT_EQ(t.app.engine.renderer().screen().height(), 720);
  EXPECT_EQ(t.window.size(), (platform::Size{1024, 720}));
  EXPECT_EQ(t.st().dw, 1024);
}
