// Pictures from the command line and from drops on the window: loaded as the
// load bar loads a standard picture; a file that cannot be loaded shows the
// notice and changes nothing.

#include "loading/picture_opener.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/notice.h"
#include "layers/layer.h"
#include "platform/picture_files.h"
#include "render/image_io.h"
#include "test_app.h"

using layers::Layer;
using testing_app::TestApp;

namespace {

// A picture of one colour with a differently coloured first column, so a
// mirrored or shifted load shows.
render::Bitmap marked(int w, int h, render::Colour c) {
  render::Bitmap b(w, h);
  b.fill(c);
  for (int y = 0; y < h; ++y) b.set(0, y, render::rgba_from_colour(0x00FF00));
  return b;
}

struct Opening : TestApp {
  std::string write_png(const std::string& name, int w, int h, render::Colour c) {
    std::string path = workdir + "/" + name;
    render::Bitmap b = marked(w, h, c);
    EXPECT_TRUE(platform::write_png_file(path, b, b.rect()));
    return path;
  }
  Layer* layer(bool background) {
    return app.engine.find_as<Layer>(background ? "base_picture" : "picture1");
  }
  void drop(const std::string& path) {
    app.engine.input().queue({platform::InputEvent::Kind::Drop, 0, 0, 0, path});
    frames(1);
  }
  std::string notice() {
    auto* n = app.engine.find_as<core::Notice>("notice");
    return n ? n->text : "";
  }
};

// What a load may change of a layer.
struct Look {
  int w = 0, h = 0, frames = 0;
  double xo = 0, yo = 0;
  render::Rgba first, middle;
  bool operator==(const Look&) const = default;
};
Look look(const Layer& l) {
  const render::Picture& p = *l.display_picture;
  return {p.frame_width(),
          p.frame_height(),
          p.frame_count(),
          p.xorigin,
          p.yorigin,
          p.bitmap().get(0, 0),
          p.bitmap().get(p.frame_width() / 2, 0)};
}

}  // namespace

TEST(PictureOpener, CommandLinePicturesFillBothLayersAtStart) {
  Opening t;
  const std::string back = t.write_png("back.png", 300, 200, 0x0000FF);
  const std::string fore = t.write_png("fore.png", 120, 80, 0xFF0000);
  t.app.start_pictures = {back, fore};
  t.start_work_room();
  struct Case {
    bool background;
    std::string path;
    int w, h;
    render::Colour colour;
  };
  for (const Case& c : {Case{true, back, 300, 200, 0x0000FF}, Case{false, fore, 120, 80, 0xFF0000}}) {
    Layer* l = t.layer(c.background);
    ASSERT_TRUE(l);
    const Look got = look(*l);
    EXPECT_EQ(got.w, c.w);
    EXPECT_EQ(got.h, c.h);
    EXPECT_EQ(got.frames, 1);
    EXPECT_EQ(got.xo, c.w / 2.0);  // the layer's place is the picture's centre
    EXPECT_EQ(got.yo, c.h / 2.0);
    EXPECT_EQ(got.first, render::rgba_from_colour(0x00FF00));
    EXPECT_EQ(got.middle, render::rgba_from_colour(c.colour));
    EXPECT_EQ(l->sprite, l->display_picture);
    EXPECT_EQ(c.background ? t.st().pic2 : t.st().pic1, c.path);
  }
  // The layers keep the places the room gives them, and nothing is in load mode.
  EXPECT_EQ(t.layer(true)->x, 512);
  EXPECT_EQ(t.layer(false)->x, 640);
  EXPECT_EQ(t.st().saveorload, 0);
  EXPECT_EQ(t.notice(), "");
}

TEST(PictureOpener, PicturesThatCannotBeLoadedShowTheNoticeAndChangeNothing) {
  Opening t;
  std::ofstream(t.workdir + "/broken.png") << "not a picture";
  t.write_png("strip.bmp", 40, 40, 0x0000FF);
  t.start_work_room();
  struct Case {
    std::string name;
    std::string notice;
  };
  const Case cases[] = {
      {"broken.png", "Could not open broken.png"},  // and why, as the decoder says
      {"strip.bmp", "Could not open strip.bmp: not a PNG, JPG or GIF file"},
      {"missing.png", "Could not open missing.png"},
  };
  for (const Case& c : cases) {
    const Look before = look(*t.layer(true));
    const std::string pic2 = t.st().pic2;
    t.drop(t.workdir + "/" + c.name);
    EXPECT_EQ(look(*t.layer(true)), before) << c.name;
    EXPECT_EQ(t.st().pic2, pic2) << c.name;
    EXPECT_TRUE(t.notice().starts_with(c.notice)) << c.name << ": " << t.notice();
  }
  // The same at start: the good one loads, the bad one is left out.
  Opening s;
  const std::string ok = s.write_png("ok.png", 60, 30, 0x0000FF);
  s.app.start_pictures = {ok, s.workdir + "/nothing.gif"};
  const Look fore_start = [&] {
    TestApp plain;
    plain.start_work_room();
    return look(*plain.app.engine.find_as<Layer>("picture1"));
  }();
  s.start_work_room();
  EXPECT_EQ(look(*s.layer(true)).w, 60);
  EXPECT_EQ(look(*s.layer(false)), fore_start);
  EXPECT_TRUE(s.notice().starts_with("Could not open nothing.gif")) << s.notice();
}

TEST(PictureOpener, ADropLoadsTheEditedLayerWithItsValuesReset) {
  Opening t;
  const std::string path = t.write_png("drop.png", 90, 70, 0xFF00FF);
  t.start_work_room();
  // The foreground is edited and blurred, turned and see-through.
  t.st().bfaoo = 0;
  Layer* fore = t.layer(false);
  t.st().blured2 = 40;
  fore->vBlur = 400;
  fore->angle = 30;
  fore->alpha = 0.5;
  t.st().anime2 = 1;  // a strip was chosen last time: the drop is a standard picture
  const Look back = look(*t.layer(true));
  t.drop(path);
  EXPECT_EQ(look(*fore).w, 90);
  EXPECT_EQ(look(*fore).frames, 1);
  EXPECT_EQ(look(*t.layer(true)), back);
  EXPECT_EQ(t.st().anime2, 0);
  EXPECT_EQ(t.st().pic1, path);
  EXPECT_EQ(t.st().blured2, 0);
  EXPECT_EQ(fore->vBlur, 1000);
  EXPECT_EQ(fore->angle, 0);
  EXPECT_EQ(fore->alpha, 1);
  EXPECT_EQ(t.notice(), "");
}

TEST(PictureOpener, AnOpenLoadBarTakesTheDropAsItsOwnChoice) {
  Opening t;
  const std::string path = t.write_png("bar.png", 80, 60, 0x00FFFF);
  t.start_work_room();
  // The foreground's load button opens the bar (and makes the foreground the edited layer).
  t.mouse(48, 16);
  t.button(true);
  t.frames(1);
  t.button(false);
  t.frames(6);
  ASSERT_EQ(t.st().saveorload, 1);
  ASSERT_TRUE(t.find("camera"));
  // A bad file leaves the bar waiting for a choice.
  t.drop(t.workdir + "/none.png");
  EXPECT_EQ(t.st().saveorload, 1);
  EXPECT_TRUE(t.notice().starts_with("Could not open none.png")) << t.notice();
  // A good one is imported into the bar's layer; the bar goes 5 frames later.
  t.drop(path);
  EXPECT_EQ(t.st().saveorload, 0);
  EXPECT_EQ(look(*t.layer(false)).w, 80);
  EXPECT_EQ(t.st().pic1, path);
  t.frames(5);
  EXPECT_FALSE(t.find("camera"));
}
