#include "tools/filler.h"

#include <gtest/gtest.h>

#include "test_app.h"

using testing_app::TestApp;

namespace {

// The work room with a nib at (300, 300) and no picker to move it.
struct Nib : TestApp {
  engine::Component* nib;
  Nib() {
    start_work_room();
    nib = app.engine.create("filler", 300, 300);
  }
};

}  // namespace

TEST(Filler, VisibleWhilePickingOrOnTheSettingsColourRowElseAsItWas) {
  struct Case {
    double curse, effect, infoman, setsel;
    bool before, after;
  };
  const Case cases[] = {
      {3, 7, 0, 0, false, true},    // picking the pen's colour
      {0, 7, 0, 0, true, false},    // not picking, outside settings
      {2, 7, 0, 0, true, false},    // the pen
      {0, 11, 1, 1, false, true},   // the settings page on the colour row
      {0, 11, 1, 4, true, true},    // settings on another row: as it was
      {0, 11, 1, 4, false, false},  //   either way
      {0, 11, 0, 1, false, false},  // settings chosen, page closed: as it was
  };
  for (const Case& c : cases) {
    Nib t;
    t.st().curse = c.curse, t.st().effect = c.effect, t.st().infoman = c.infoman, t.st().setsel = c.setsel;
    t.nib->visible = c.before;
    t.frames(1);
    EXPECT_EQ(t.nib->visible, c.after) << "curse " << c.curse << " effect " << c.effect << " infoman "
                                       << c.infoman << " setsel " << c.setsel << " before " << c.before;
  }
}

TEST(Filler, DrawsAPenOfThreeWidthsInThePickedColour) {
  Nib t;
  t.st().effect = 11, t.st().infoman = 1, t.st().setsel = 1;
  t.st().colorforms = 0x3366CC;
  t.st().lock2 = 1;  // the pictures hidden, as the settings page has them
  t.frames(1);
  const render::Renderer& r = t.app.engine.renderer();
  auto at = [&](double dx, double dy) {
    return render::colour_from_rgba(r.screen_colour(300 + dx, 300 + dy));
  };
  const render::Colour c = 0x3366CC, back = t.app.engine.background();
  // Across each segment: the point is 1 pixel wide, the shaft 2, the body 7.
  EXPECT_EQ(at(5, 18), c);
  EXPECT_EQ(at(4, 18), back);
  EXPECT_EQ(at(11, 11), c);
  EXPECT_EQ(at(11, 12), c);
  EXPECT_EQ(at(12, 12), back);
  EXPECT_EQ(at(17, 6), c);
  EXPECT_EQ(at(19, 8), c);
  EXPECT_EQ(at(20, 9), back);
  // The pixel a picker there reads stays clear of it.
  EXPECT_EQ(at(0, 24), back);
  // Hidden, it draws nothing.
  t.st().effect = 7;
  t.frames(1);
  EXPECT_EQ(at(17, 6), back);
}
