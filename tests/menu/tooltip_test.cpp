#include "menu/tooltip.h"

#include <gtest/gtest.h>

#include "art/art.h"
#include "test_app.h"

using menu::kTooltipFrames;
using menu::tooltip_spots;
using testing_app::TestApp;

namespace {

struct Tips : TestApp {
  explicit Tips(bool touch = false) : TestApp(touch) {
    start_work_room();
    // The foreground is a strip of two frames, so the animation bar shows too.
    render::Bitmap b(200, 100);
    b.fill(render::kRed);
    *find("picture1")->own_picture() = render::Picture(std::move(b), 2, 0, 0);
    st().bfaoo = 0;
    mouse(600, 400);  // away from the bar
    frames(1);
  }
  menu::Tooltip* tip() { return app.engine.find_as<menu::Tooltip>("tooltip"); }
  // The centre of a spot, in room pixels.
  std::pair<int, int> centre(const menu::TooltipSpot& s) {
    engine::Component* c = find(s.component);
    return {static_cast<int>(c->x) + (s.left + s.right) / 2, static_cast<int>(c->y) + 16};
  }
  render::Colour pixel(int x, int y) {
    return render::colour_from_rgba(app.engine.renderer().screen().get(x, y));
  }
};

}  // namespace

TEST(Tooltip, EachControlShowsItsNameAfterTheRest) {
  for (const menu::TooltipSpot& s : tooltip_spots()) {
    Tips t;
    ASSERT_TRUE(t.find(s.component)->visible) << s.component;
    auto [x, y] = t.centre(s);
    // The box's place: under the control; the frame without it first.
    const int bx = std::max(4, x - (s.right - s.left) / 2) + 2,
              by = static_cast<int>(t.find(s.component)->y) + t.find(s.component)->sprite->frame_height() + 6;
    t.mouse(x, y);
    t.frames(kTooltipFrames - 1);
    EXPECT_EQ(t.tip()->text, "") << s.text;
    const render::Colour before = t.pixel(bx, by);
    t.frames(1);
    EXPECT_EQ(t.tip()->text, s.text);
    EXPECT_NE(t.pixel(bx, by), before) << s.text << ": the box is drawn";
    // Another control starts the rest afresh.
    t.mouse(1000, 400);
    t.frames(1);
    EXPECT_EQ(t.tip()->text, "");
    EXPECT_EQ(t.pixel(bx, by), before) << s.text << ": and goes with the pointer";
  }
  // The names and keys the controls go by.
  EXPECT_STREQ(tooltip_spots()[0].text, "1 Load back: a picture for the background");
  EXPECT_NE(std::string(tooltip_spots()[6].text).find("F1"), std::string::npos);
}

TEST(Tooltip, MovingToAnotherControlRestartsTheRest) {
  Tips t;
  t.mouse(16, 16);  // loader
  t.frames(kTooltipFrames - 10);
  t.mouse(48, 16);  // loader2
  t.frames(kTooltipFrames - 1);
  EXPECT_EQ(t.tip()->text, "");
  t.frames(1);
  EXPECT_EQ(t.tip()->text, tooltip_spots()[1].text);
}

// A held button, a press and the time after it show nothing until the pointer
// has left the control; while the interface is hidden for a save, nothing either.
TEST(Tooltip, NoneWhileAButtonIsHeldAfterAPressOrWhileSaving) {
  {
    Tips t;
    t.mouse(88, 16);  // editpic1
    t.button(true);
    t.frames(2 * kTooltipFrames);
    EXPECT_EQ(t.tip()->text, "");
    t.button(false);
    t.frames(2 * kTooltipFrames);
    EXPECT_EQ(t.tip()->text, "") << "a press waits for the pointer to leave";
    t.mouse(300, 300);
    t.frames(1);
    t.mouse(88, 16);
    t.frames(kTooltipFrames);
    EXPECT_EQ(t.tip()->text, tooltip_spots()[2].text);
    // A tooltip already shown goes when a button goes down on it.
    t.button(true);
    t.frames(1);
    EXPECT_EQ(t.tip()->text, "");
  }
  {
    Tips t;
    t.mouse(16, 16);
    t.frames(kTooltipFrames);
    ASSERT_NE(t.tip()->text, "");
    t.st().lock = 1;
    t.frames(1);
    EXPECT_EQ(t.tip()->text, "") << "never in a saved picture";
  }
}

TEST(Tooltip, NoneOnTheTouchVariant) {
  Tips t(true);
  t.mouse(16, 16);
  t.frames(3 * kTooltipFrames);
  EXPECT_EQ(t.tip()->text, "");
}
