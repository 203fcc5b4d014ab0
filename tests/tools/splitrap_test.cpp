#include "tools/splitrap.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <utility>

#include "app/script.h"
#include "layers/layer.h"
#include "test_app.h"

using layers::Layer;
using testing_app::TestApp;
using tools::splitrap;
using Kind = platform::InputEvent::Kind;

namespace {

using render::kBlue;
using render::kRed;

// A w x h picture, red above row `split` and blue from it on, origin at its centre.
render::Picture two_tone(int w, int h, int split) {
  render::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.set(x, y, render::rgba_from_colour(y < split ? kRed : kBlue));
  return render::Picture(std::move(b), 1, w / 2.0, h / 2.0);
}

// The background edited, in stretch edge mode Top with half the height as the strip: a
// 200 x 100 picture centred on (300, 200), so its top-left corner is (200, 150).
struct Baker : TestApp {
  Layer* back;
  Baker(int w = 200, int h = 100, double scale = 1) {
    start_work_room();
    back = app.engine.find_as<Layer>("base_picture");
    *back->display_picture = two_tone(w, h, h / 2);
    back->x = 300, back->y = 200;
    back->xscale = back->yscale = scale;
    app.engine.find("picture1")->x = 900;  // out of the way
    st().effect = 2, st().bfaoo = 1, st().canstretch = 1, st().stretchy = 3, st().ytscl = 0.5;
    // The cut step of a held key is paused, so only the release acts.
    back->cansize = 0;
    frames(1);
  }
  void release(int code) {
    app.engine.input().queue({Kind::KeyDown, code, 0, 0, {}});
    frames(1);
    app.engine.input().queue({Kind::KeyUp, code, 0, 0, {}});
    frames(1);
  }
  splitrap* baker() { return app.engine.find_as<splitrap>("splitrap"); }
  render::Colour pixel(int x, int y) {
    return render::colour_from_rgba(app.engine.renderer().screen().get(x, y));
  }
};

void expect_box(const double* got, std::array<double, 4> want, const std::string& what) {
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(got[k], want[k]) << what << " [" << k << "]";
}

}  // namespace

TEST(StretchBaker, CutsTheStripAndResetsTheCorners) {
  struct Case {
    double mode, xtscl, ytscl;
    std::array<double, 4> tpos;
    int w, h;
    render::Colour first, last;  // pic3's top-left and bottom-right pixels
  } cases[] = {
      {3, 1, 0.5, {200, 150, 400, 200}, 200, 50, kRed, kRed},
      {4, 0.25, 1, {350, 150, 400, 250}, 50, 100, kRed, kBlue},
      {5, 1, 0.3, {200, 220, 400, 250}, 200, 30, kBlue, kBlue},
      {6, 0.25, 1, {200, 150, 250, 250}, 50, 100, kRed, kBlue},
  };
  for (const Case& c : cases) {
    Baker t;
    t.st().stretchy = c.mode, t.st().xtscl = c.xtscl, t.st().ytscl = c.ytscl;
    for (double& v : t.st().tce) v = -1;  // earlier corner moves
    t.release(c.mode == 4 ? 39 : 37);
    splitrap* b = t.baker();
    ASSERT_NE(b, nullptr) << c.mode;
    const std::string what = "mode " + std::to_string(c.mode);
    expect_box(t.st().tpos, c.tpos, what);
    const double* p = t.st().tpos;
    const double corners[8] = {p[0], p[1], p[2], p[1], p[2], p[3], p[0], p[3]};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(t.st().tce[k], corners[k]) << what;
    ASSERT_TRUE(t.st().pic3);
    EXPECT_EQ(b->sprite, t.st().pic3);
    const render::Bitmap& s = t.st().pic3->bitmap();
    EXPECT_EQ(s.width(), c.w) << what;
    EXPECT_EQ(s.height(), c.h) << what;
    EXPECT_EQ(render::colour_from_rgba(s.get(0, 0)), c.first) << what;
    EXPECT_EQ(render::colour_from_rgba(s.get(c.w - 1, c.h - 1)), c.last) << what;
    EXPECT_EQ(b->depth, t.back->depth - 10);
  }
}

TEST(StretchBaker, StripFollowsTheDisplayedSizeAtOtherScales) {
  // A 100 x 50 picture at scale 2 shows 200 x 100 with its top-left at (200, 150).
  Baker t(100, 50, 2);
  t.st().ytscl = 0.6;
  t.release(37);
  ASSERT_NE(t.baker(), nullptr);
  expect_box(t.st().tpos, {200, 150, 400, 210}, "scale 2");
  const render::Bitmap& s = t.st().pic3->bitmap();
  ASSERT_EQ(s.width(), 200);
  ASSERT_EQ(s.height(), 60);
  // Red covers the displayed upper half (50 rows), blue the ten rows below it; the rows
  // at the seam are blended by the scaled draw, as on the layer itself.
  EXPECT_EQ(render::colour_from_rgba(s.get(199, 47)), kRed);
  EXPECT_EQ(render::colour_from_rgba(s.get(0, 52)), kBlue);
  EXPECT_EQ(render::colour_from_rgba(s.get(199, 59)), kBlue);
}

TEST(StretchBaker, CreatedOnlyUnderItsConditions) {
  struct Case {
    const char* what;
    void (*setup)(Baker&);
    int key;
    bool made;
  } cases[] = {
      {"all hold", [](Baker&) {}, 37, true},
      {"Right", [](Baker&) {}, 39, true},
      {"Up", [](Baker&) {}, 38, false},
      {"a bar open", [](Baker& t) { t.st().saveorload = 1; }, 37, false},
      {"another effect", [](Baker& t) { t.st().effect = 1; }, 37, false},
      {"stretch off", [](Baker& t) { t.st().canstretch = 0; }, 37, false},
      {"the other layer's stretch", [](Baker& t) { t.st().canstretch = 0, t.st().canstretch2 = 1; }, 37,
       false},
      {"height mode", [](Baker& t) { t.st().stretchy = 2; }, 37, false},
      {"both fractions 0", [](Baker& t) { t.st().xtscl = 0, t.st().ytscl = 0; }, 37, false},
  };
  for (const Case& c : cases) {
    Baker t;
    c.setup(t);
    t.release(c.key);
    EXPECT_EQ(t.baker() != nullptr, c.made) << c.what;
  }
  // One at a time: a second release keeps the first baker and its strip.
  Baker t;
  t.release(37);
  splitrap* first = t.baker();
  render::PictureHandle strip = t.st().pic3;
  t.release(39);
  EXPECT_EQ(t.baker(), first);
  EXPECT_EQ(t.st().pic3, strip);
}

TEST(StretchBaker, RemovesItselfAndFreesTheStrip) {
  struct Case {
    const char* what;
    void (*change)(Baker&);
    bool stays;
  } cases[] = {
      {"nothing", [](Baker&) {}, true},
      {"fraction back to 1", [](Baker& t) { t.st().ytscl = 1; }, false},
      {"the other fraction to 1", [](Baker& t) { t.st().xtscl = 1; }, true},
      {"another effect", [](Baker& t) { t.st().effect = 3; }, false},
      {"below the edge modes", [](Baker& t) { t.st().stretchy = 2; }, false},
      {"Right with its fraction at 1", [](Baker& t) { t.st().stretchy = 4, t.st().xtscl = 1; }, false},
  };
  for (const Case& c : cases) {
    Baker t;
    t.st().xtscl = 0.5;
    t.release(37);
    ASSERT_NE(t.baker(), nullptr);
    c.change(t);
    t.frames(1);
    EXPECT_EQ(t.baker() != nullptr, c.stays) << c.what;
    EXPECT_EQ(t.st().pic3 != nullptr, c.stays) << c.what;
  }
}

TEST(StretchBaker, ANewStepResetsTheCornersAndReplacesTheStrip) {
  Baker t;
  t.release(37);
  render::PictureHandle first = t.st().pic3;
  t.st().tce[0] = 150, t.st().tce[2] = 450;
  t.app.engine.destroy_all("splitrap");  // as the cut keys do before a step
  t.frames(1);
  EXPECT_EQ(t.st().pic3, first);  // removal by others leaves the strip to the next baker
  t.release(37);
  EXPECT_EQ(t.st().tce[0], 200);
  EXPECT_EQ(t.st().tce[2], 400);
  EXPECT_NE(t.st().pic3, first);
}

TEST(StretchBaker, AStripOfNoPixelsDrawsNothing) {
  Baker t;
  t.st().ytscl = 0;  // xtscl is 1, so a baker is made, but its strip is empty
  t.release(37);
  ASSERT_NE(t.baker(), nullptr);
  EXPECT_FALSE(t.st().pic3);
  t.frames(1);
  // The layer shows flat and whole: nothing covers its top.
  EXPECT_EQ(t.pixel(210, 150), kRed);
  EXPECT_EQ(t.pixel(210, 148), core::kRoomBackground);
}

TEST(StretchBaker, ThinTopStripPaintsNothingAboveTheLayer) {
  Baker t;
  t.st().ytscl = 0.02;  // two rows: the 3-row shortfall leaves no rectangle
  t.release(37);
  ASSERT_TRUE(t.st().pic3);
  t.st().tce[0] = 300, t.st().tce[2] = 300;
  t.frames(1);
  EXPECT_EQ(t.pixel(201, 149), core::kRoomBackground);
  EXPECT_EQ(t.pixel(201, 147), core::kRoomBackground);
  EXPECT_EQ(t.pixel(201, 152), kRed);  // the flat layer below the strip
}

TEST(StretchBaker, TheBackgroundsStripStaysBehindTheForeground) {
  // The background's baker draws at 0, the foreground's own depth; where the two overlap
  // the foreground stays in front, as it is in front of the background.
  constexpr render::Colour kGreen = 0x00FF00;
  Baker t;
  auto* fore = t.app.engine.find_as<Layer>("picture1");
  render::Bitmap g(40, 40);
  g.fill(kGreen);
  *fore->display_picture = render::Picture(std::move(g), 1, 0, 0);
  fore->x = 280, fore->y = 155;  // (280, 155)-(319, 194), inside the strip (200, 150)-(400, 200)
  t.release(37);
  ASSERT_NE(t.baker(), nullptr);
  EXPECT_EQ(t.baker()->depth, fore->depth);
  t.st().tce[0] = 150, t.st().tce[2] = 450;  // the strip widened: it reaches under the foreground anyway
  t.frames(1);
  EXPECT_EQ(t.pixel(300, 170), kGreen);
  EXPECT_EQ(t.pixel(281, 156), kGreen);
  EXPECT_EQ(t.pixel(210, 160), kRed);   // the strip itself, beside the foreground
  EXPECT_EQ(t.pixel(300, 230), kBlue);  // the flat layer below the strip
}

TEST(StretchBaker, ScriptedTopStrip) {
  TestApp t;
  std::ostringstream out;
  app::ScriptRunner r(t.app, t.dialogs, t.system, out);
  t.start();
  ASSERT_EQ(r.run_text("frames 30\nexpect room = alpharm1\n", t.workdir), 0) << out.str();
  *t.app.engine.find_as<Layer>("base_picture")->display_picture = two_tone(200, 100, 50);
  EXPECT_EQ(r.run_file(std::string(PICTAVINE_TEST_DIR) + "/scripts/staged/stretch_baker.script"), 0)
      << out.str();
}

namespace {

// 8 x 6 cells of 10 x 10 pixels, each cell its own colour: red grows to the right,
// green downwards, so a sample tells which cell of the picture landed there.
render::Colour cell_colour(int cx, int cy) {
  return static_cast<render::Colour>(0x800000 | (15 + 40 * cy) << 8 | (15 + 30 * cx));
}

render::Picture cells_picture() {
  render::Bitmap b(80, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) b.set(x, y, render::rgba_from_colour(cell_colour(x / 10, y / 10)));
  return render::Picture(std::move(b), 1, 40, 30);
}

}  // namespace

TEST(StretchBaker, EachEdgeIsCutFromItsOwnSideAndWarpedIntoItsCorners) {
  // The 80 x 60 picture is centred on (300, 200): its corner is (260, 170). A quarter
  // of the width or half the height is the strip; after the baker is made, the moved
  // edge's corners are pulled 20 pixels (sideways) or 15 (up and down) towards each
  // other. Samples lie 1 to 3 pixels inside the corners of the drawn strip; "cut"
  // samples lie in the strip's corners that the pull left to the background colour;
  // "flat" is a corner of the layer outside the strip, still drawn flat.
  struct Sample {
    int x, y;
    int cx, cy;  // the cell expected there; -1: the room's background
  };
  // clang-format off
  struct Case {
    const char* what;
    double mode, xtscl, ytscl;
    int w, h;                                     // pic3's size
    std::array<int, 8> crop;                      // the cells at pic3's corners: TL, TR, BR, BL as cx, cy
    std::array<std::pair<int, double>, 2> moved;  // tce index and its new value
    std::array<Sample, 7> samples;
  } cases[] = {
      {"Top", 3, 1, 0.5, 80, 30, {0, 0, 7, 0, 7, 2, 0, 2}, {{{0, 280}, {2, 320}}},
       {{{281, 171, 0, 0}, {318, 171, 7, 0}, {337, 198, 7, 2}, {262, 198, 0, 2},
         {261, 171, -1, -1}, {338, 171, -1, -1}, {261, 228, 0, 5}}}},
      {"Right", 4, 0.25, 1, 20, 60, {6, 0, 7, 0, 7, 5, 6, 5}, {{{3, 185}, {5, 215}}},
       {{{321, 172, 6, 0}, {338, 186, 7, 0}, {338, 213, 7, 5}, {321, 228, 6, 5},
         {338, 171, -1, -1}, {338, 228, -1, -1}, {261, 171, 0, 0}}}},
      {"Btm", 5, 1, 0.5, 80, 30, {0, 3, 7, 3, 7, 5, 0, 5}, {{{4, 320}, {6, 280}}},
       {{{261, 201, 0, 3}, {338, 201, 7, 3}, {318, 228, 7, 5}, {281, 228, 0, 5},
         {261, 228, -1, -1}, {338, 228, -1, -1}, {261, 171, 0, 0}}}},
      {"Left", 6, 0.25, 1, 20, 60, {0, 0, 1, 0, 1, 5, 0, 5}, {{{1, 185}, {7, 215}}},
       {{{261, 186, 0, 0}, {278, 172, 1, 0}, {278, 228, 1, 5}, {261, 213, 0, 5},
         {261, 171, -1, -1}, {261, 228, -1, -1}, {338, 171, 7, 0}}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Baker t;
    *t.back->display_picture = cells_picture();
    t.st().stretchy = c.mode, t.st().xtscl = c.xtscl, t.st().ytscl = c.ytscl;
    t.release(37);
    ASSERT_NE(t.baker(), nullptr) << c.what;
    ASSERT_TRUE(t.st().pic3) << c.what;
    const render::Bitmap& s = t.st().pic3->bitmap();
    ASSERT_EQ(s.width(), c.w) << c.what;
    ASSERT_EQ(s.height(), c.h) << c.what;
    const int px[4][2] = {{0, 0}, {c.w - 1, 0}, {c.w - 1, c.h - 1}, {0, c.h - 1}};
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(render::colour_from_rgba(s.get(px[k][0], px[k][1])),
                cell_colour(c.crop[2 * k], c.crop[2 * k + 1]))
          << c.what << ": pic3 corner " << k;
    for (const auto& [k, v] : c.moved) t.st().tce[k] = v;
    t.frames(1);
    for (const Sample& p : c.samples) {
      const render::Colour want = p.cx < 0 ? core::kRoomBackground : cell_colour(p.cx, p.cy);
      EXPECT_EQ(t.pixel(p.x, p.y), want) << c.what << " at " << p.x << "," << p.y;
    }
  }
}

TEST(StretchBaker, MadeForTheForegroundItIsCutFromItAndDrawnInFrontOfIt) {
  Baker t;
  Layer* fore = t.app.engine.find_as<Layer>("picture1");
  *fore->display_picture = cells_picture();
  fore->x = 500, fore->y = 400;
  t.st().bfaoo = 0, t.st().canstretch = 0, t.st().canstretch2 = 1;
  fore->cansize = 0;
  t.release(37);
  splitrap* b = t.baker();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Lx, 500);
  expect_box(t.st().tpos, {460, 370, 540, 400}, "foreground");
  EXPECT_EQ(b->depth, fore->depth - 10);
}
