/*
 * Checks the wording of save notices and how a notice appears, lasts and hides on the real screen.
 * The wording tests call the text function alone. The others open the work room with a plain green
 * layer under the notice's place, run frames and read pixels back from the renderer. Green counts
 * as neither dark nor light, so dark pixels mean the box, light ones its words, and green means
 * nothing covers that spot.
 */
#include "core/notice.h"

#include <gtest/gtest.h>

#include "art/art.h"
#include "layers/layer.h"
#include "test_app.h"

using testing_app::TestApp;

namespace {

constexpr render::Colour kGreen = 0x00FF00;
// The box is 30 rows high and ends 40 rows above the bottom of the 720-row screen: rows 650 to
// 679, both included.
constexpr int kBoxTop = 720 - 40 - 30, kBoxBottom = 720 - 40 - 1;

// All three channels must pass, so pure green fails here on its 255 and fails light() on its zero
// red and blue.
bool dark(render::Rgba p) { return p.r < 0x40 && p.g < 0x40 && p.b < 0x40; }
bool light(render::Rgba p) { return p.r > 0xD0 && p.g > 0xD0 && p.b > 0xD0; }

// The work room with the foreground, plain green, lying under the notice's place.
struct Noticed : TestApp {
  Noticed() {
    start_work_room();
    auto* fore = app.engine.find_as<layers::Layer>("picture1");
    render::Bitmap g(400, 200);
    g.fill(kGreen);
    *fore->display_picture = render::Picture(std::move(g), 1, 0, 0);
    fore->x = 312, fore->y = 560;  // (312, 560)-(711, 759)
  }
  render::Rgba at(int x, int y) { return app.engine.renderer().screen().get(x, y); }
  core::Notice* shown() { return app.engine.find_as<core::Notice>("notice"); }
};

}  // namespace

TEST(Notice, SaveWordsNameTheFileAndWhy) {
  struct Case {
    const char* path;
    bool saved;
    std::string why, want;
  } cases[] = {
      {"/home/u/Pictures/work.png", true, "", "Saved work.png"},
      {"/home/u/work", true, "", "Saved work"},  // as typed, no ending added
      {"C:\\Users\\u\\work.png", true, "", "Saved work.png"},
      {"/ro/work.png", false, "/ro/work.png: Permission denied",
       "Could not save work.png: Permission denied"},
      {"/full/work.png", false, "/full/work.png: No space left on device",
       "Could not save work.png: No space left on device"},
      {"/x/work.png", false, "nothing to save there", "Could not save work.png: nothing to save there"},
      {"/x/work.png", false, "", "Could not save work.png"},
      {"/x/", false, "/x/: no file name", "Could not save /x/: no file name"},
  };
  for (const Case& c : cases) EXPECT_EQ(core::save_notice_text(c.path, c.saved, c.why), c.want) << c.path;
  // A long name shows its end, cut where a character starts.
  std::string name, tail;
  // With ".png" the name is 64 bytes long. The expected end is 16 two-byte characters plus the
  // ending, 36 bytes; a cut at an odd place would leave half a character in front.
  for (int k = 0; k < 30; ++k) name += "\xC3\xA9";  // 60 bytes of two-byte characters
  for (int k = 0; k < 16; ++k) tail += "\xC3\xA9";
  EXPECT_EQ(core::save_notice_text("/d/" + name + ".png", true, ""), "Saved ..." + tail + ".png");
}

TEST(Notice, ShowsInFrontOfEverythingForTwoSeconds) {
  Noticed t;
  core::show_notice(t.app, "Saved work.png");
  t.frames(1);
  ASSERT_NE(t.shown(), nullptr);
  EXPECT_EQ(t.shown()->text, "Saved work.png");
  // A dark box over the foreground, below its centre and with white words in it.
  int left = -1, right = -1, words = 0;
  // Only the first and last dark pixels of this row count, so white letters between them do not
  // matter. For a centred box the two add up to 1023, and the tolerance of 1 allows for an odd
  // width.
  for (int x = 0; x < 1024; ++x)
    if (dark(t.at(x, kBoxTop + 15))) {
      if (left < 0) left = x;
      right = x;
    }
  ASSERT_GT(left, 312);
  EXPECT_LE(std::abs(left + right - 1023), 1) << "centred";
  EXPECT_GT(right - left, 60);
  for (int y = kBoxTop; y <= kBoxBottom; ++y)
    for (int x = left; x <= right; ++x) words += light(t.at(x, y));
  EXPECT_GT(words, 30);
  EXPECT_TRUE(dark(t.at(left + 8, kBoxTop)));
  EXPECT_TRUE(dark(t.at(left + 4, kBoxBottom - 8)));
  // Rounded: the very corners show what lies under them.
  EXPECT_EQ(render::colour_from_rgba(t.at(left, kBoxTop)), kGreen);
  EXPECT_EQ(render::colour_from_rgba(t.at(right, kBoxBottom)), kGreen);
  EXPECT_EQ(render::colour_from_rgba(t.at(left + 4, kBoxTop - 1)), kGreen);
  // Gone 120 frames after it was shown; another notice starts the two seconds again.
  t.frames(core::kNoticeFrames - 2);
  ASSERT_NE(t.shown(), nullptr);
  core::show_notice(t.app, "Saved other.png");
  t.frames(core::kNoticeFrames - 1);
  ASSERT_NE(t.shown(), nullptr);
  EXPECT_EQ(t.shown()->text, "Saved other.png");
  t.frames(1);
  EXPECT_EQ(t.shown(), nullptr);
  EXPECT_EQ(render::colour_from_rgba(t.at(left + 8, kBoxTop)), kGreen);
}

TEST(Notice, HiddenWhileAnExportCapturesTheScreen) {
  Noticed t;
  core::show_notice(t.app, "Saved work.png");
  t.frames(1);
  EXPECT_TRUE(dark(t.at(512, kBoxTop + 2)));
  t.st().lock = 1;
  t.frames(1);
  // The lock only hides the notice. The component stays in the room, so the words return as soon
  // as the lock is 0 again.
  EXPECT_FALSE(t.shown()->visible);
  EXPECT_EQ(render::colour_from_rgba(t.at(512, kBoxTop + 2)), kGreen);
  t.st().lock = 0;
  t.frames(1);
  EXPECT_TRUE(dark(t.at(512, kBoxTop + 2)));
}
