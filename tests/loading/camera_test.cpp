#include "loading/camera.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/notice.h"
#include "layers/layer.h"
#include "platform/picture_files.h"
#include "render/image_io.h"
#include "test_app.h"

using layers::Layer;
using platform::headless::ScriptedDialogs;
using testing_app::TestApp;
namespace fs = std::filesystem;

namespace {

// Where to release on the bar (its buttons lie side by side from its left edge).
constexpr int kStrip = 24, kSingle = 72, kTrans = 120, kCount = 168;

// A picture whose every column has its own colour, so frames differ.
render::Bitmap columns(int w, int h) {
  render::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.set(x, y, render::rgba_from_colour(static_cast<render::Colour>(x * 601 + y)));
  return b;
}

// The CRC of a PNG chunk, so a doctored header still passes its check.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

// What an import may change of a layer, to tell that a refused one changed nothing.
struct Pictures {
  render::Bitmap shown, measured;
  int frames = 0, measured_frames = 0;
  double xo = 0, yo = 0;
  bool operator==(const Pictures&) const = default;
};

struct Loading : TestApp {
  Layer* back;
  Layer* fore;
  explicit Loading(bool touch = false) : TestApp(touch) {
    start_work_room();
    back = app.engine.find_as<Layer>("base_picture");
    fore = app.engine.find_as<Layer>("picture1");
  }
  std::string write_png(const std::string& name, int w, int h) {
    std::string path = workdir + "/" + name;
    EXPECT_TRUE(platform::write_png_file(path, columns(w, h), {0, 0, w, h}));
    return path;
  }
  std::string write_bytes(const std::string& name, const std::string& bytes) {
    std::string path = workdir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void click(int x, int y) {
    mouse(x, y);
    button(true);
    frames(1);
    button(false);
    frames(1);
  }
  // Opens the load bar with the background's (or the foreground's) load button.
  void open_bar(bool background = true) {
    click(background ? 16 : 48, 16);
    frames(5);  // the button's pause passes
  }
  engine::Component* bar() { return find("camera"); }
  loading::camera* cam() { return app.engine.find_as<loading::camera>("camera"); }
  // A press and release on the bar at dx from its left edge.
  void on_bar(int dx) { click(static_cast<int>(bar()->x) + dx, static_cast<int>(bar()->y) + 16); }
  void answer(const std::string& path) { dialogs.queue(ScriptedDialogs::Kind::Open, {false, {path}}); }
  void type(const std::string& text) {
    app.engine.input().queue({platform::InputEvent::Kind::Text, 0, 0, 0, text});
    frames(1);
  }
  Pictures pictures(Layer* l) {
    return {l->display_picture->bitmap(),      l->measuring_picture->bitmap(),
            l->display_picture->frame_count(), l->measuring_picture->frame_count(),
            l->display_picture->xorigin,       l->display_picture->yorigin};
  }
};

}  // namespace

TEST(LoadBar, StripOfSquaresIsCutIntoFramesAndTheBarLeaves) {
  Loading t;
  const std::string path = t.write_png("strip.png", 400, 100);
  render::PictureHandle shown = t.back->display_picture, measured = t.back->measuring_picture;
  t.back->x = 333, t.back->y = 444;
  t.open_bar();
  EXPECT_EQ(t.bar()->image_index, 0);
  t.answer(path);
  t.on_bar(kStrip);
  ASSERT_EQ(t.dialogs.log.size(), 1u);
  EXPECT_EQ(t.dialogs.log[0], "open Image file|*.png;*.PNG;*.jpg;*.JPG;*.gif;*.GIF;*.bmp");
  EXPECT_EQ(t.st().anime1, 1);
  EXPECT_EQ(t.st().pic2, path);
  EXPECT_EQ(t.st().saveorload, 0);
  // The same two pictures, replaced in place.
  EXPECT_EQ(t.back->display_picture, shown);
  EXPECT_EQ(t.back->measuring_picture, measured);
  EXPECT_EQ(t.back->sprite, shown);
  EXPECT_EQ(shown->frame_count(), 4);
  EXPECT_EQ(shown->frame_width(), 100);
  EXPECT_EQ(shown->frame_height(), 100);
  EXPECT_EQ(shown->xorigin, 50);
  EXPECT_EQ(shown->yorigin, 50);
  EXPECT_EQ(shown->bitmap().get(150, 10), render::rgba_from_colour(150 * 601 + 10));
  EXPECT_EQ(measured->frame_count(), 1);
  EXPECT_EQ(measured->frame_width(), 400);
  EXPECT_EQ(measured->xorigin, 0);
  EXPECT_EQ(t.back->x, 333);
  EXPECT_EQ(t.back->y, 444);
  EXPECT_EQ(t.fore->image_number(), 1);
  // The look shows the strip button, then goes back; then the bar goes.
  EXPECT_EQ(t.bar()->image_index, 1);
  t.frames(2);
  EXPECT_EQ(t.bar()->image_index, 1);
  t.frames(1);  // 3 frames after the import
  EXPECT_EQ(t.bar()->image_index, 0);
  t.frames(1);
  EXPECT_TRUE(t.app.engine.exists("camera"));
  t.frames(1);  // 5 frames after
  EXPECT_FALSE(t.app.engine.exists("camera"));
}

TEST(LoadBar, FrameCountFromShapeOrTypedCount) {
  struct Case {
    int w, h;
    bool strip, count;
    const char* typed;  // nullptr: nothing typed
    int frames, frame_width;
  } cases[] = {
      {400, 100, true, false, nullptr, 4, 100},
      {400, 100, true, true, "2", 2, 200},
      {400, 100, false, true, "2", 1, 400},     // the single-picture button ignores the count
      {400, 100, true, true, nullptr, 1, 400},  // no digit typed: count 0, the whole file
      {400, 100, true, true, "3x", 3, 133},     // read as far as it is a number; the width is rounded down
      {400, 100, true, true, "x3", 1, 400},     // not a number: the count stays 0, the whole file
      {400, 100, true, true, "2.5", 2, 200},    // a count that is not whole is rounded down
      {400, 100, true, true, "99999999999999999999999", 400, 1},  // at most one column a frame
      {450, 100, true, false, nullptr, 4, 112},                   // 4.5 squares
      {50, 100, true, false, nullptr, 1, 50},                     // taller than wide: one frame
  };
  for (const Case& c : cases) {
    Loading t;
    const std::string path = t.write_png("pic.png", c.w, c.h);
    t.open_bar(false);
    if (c.count) {
      t.type("7");  // typed before the count button: cleared by it
      t.on_bar(kCount);
      EXPECT_EQ(t.st().ctimg, 1);
      EXPECT_EQ(t.bar()->image_index, 8);
      EXPECT_EQ(t.app.engine.input().typed_text(), "");
      if (c.typed) t.type(c.typed);
    }
    t.answer(path);
    t.on_bar(c.strip ? kStrip : kSingle);
    const render::Picture& p = *t.fore->display_picture;
    EXPECT_EQ(p.frame_count(), c.frames) << c.w << " " << (c.typed ? c.typed : "-");
    EXPECT_EQ(p.frame_width(), c.frame_width) << c.w << " " << (c.typed ? c.typed : "-");
    EXPECT_EQ(p.xorigin, c.frame_width / 2.0);
    EXPECT_EQ(p.yorigin, c.h / 2.0);
    EXPECT_EQ(t.back->image_number(), 1);  // the other layer is left alone
  }
}

TEST(LoadBar, AcceptsByTheNamesLettersExactlyAsListed) {
  struct Case {
    const char* name;
    bool strip, touch, accepted;
  } cases[] = {
      {"a.png", true, false, true},      {"a.PNG", true, false, true},  {"a.Png", false, false, false},
      {"a.jpg", true, false, false},     {"a.jpg", false, false, true}, {"a.JPG", false, false, true},
      {"a.jpeg", false, false, false},   {"a.GIF", true, false, false}, {"a.gif", false, false, true},
      {"a.bmp", false, false, false},    {"a.BMP", false, true, false}, {"a.png.bmp", true, false, true},
      {"dir.jpg/a", false, false, true}, {"", false, false, false},     {"a.jpg", true, true, true},
      {"a.GIF", true, true, true},       {"a.Gif", true, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(loading::accepted_path(c.name, c.strip, c.touch), c.accepted)
        << c.name << (c.strip ? " strip" : " single") << (c.touch ? " touch" : " desktop");

  // Through the bar: a JPG with the strip button is refused and the bar stays;
  // with the single-picture button it is read by its content, whatever its name.
  Loading t;
  const std::string jpg = t.write_png("photo.jpg", 40, 20);
  t.open_bar();
  Pictures before = t.pictures(t.back);
  t.answer(jpg);
  t.on_bar(kStrip);
  EXPECT_EQ(t.st().pic2, jpg);  // kept although refused
  EXPECT_EQ(t.st().saveorload, 2);
  EXPECT_TRUE(t.pictures(t.back) == before);
  t.frames(10);
  EXPECT_TRUE(t.app.engine.exists("camera"));
  t.answer(jpg);
  t.on_bar(kSingle);
  EXPECT_EQ(t.st().saveorload, 0);
  EXPECT_EQ(t.back->sprite_width(), 40);
}

// What the filter lists is what the load takes: every ending the filter names
// is accepted for a single picture, except BMP, which the filter shows alone.
TEST(LoadBar, FilterListsEveryEndingTheLoadAccepts) {
  std::string patterns = loading::kOpenFilter;
  patterns = patterns.substr(patterns.find('|') + 1) + ";";
  int listed = 0;
  for (std::size_t at = 0; at < patterns.size(); at = patterns.find(';', at) + 1, ++listed) {
    const std::string name = "CAM" + patterns.substr(at + 1, patterns.find(';', at) - at - 1);
    EXPECT_EQ(loading::accepted_path(name, false, false), name != "CAM.bmp") << name;
  }
  EXPECT_EQ(listed, 7);
  for (const char* ending : {".png", ".PNG", ".jpg", ".JPG", ".gif", ".GIF"})
    EXPECT_NE(std::string(loading::kOpenFilter).find(std::string("*") + ending), std::string::npos) << ending;
}

// A refused choice changes nothing, as before, and now says why.
TEST(LoadBar, RefusedChoiceChangesNothingAndShowsWhy) {
  struct Case {
    const char* name;
    bool strip;
    const char* notice;
  } cases[] = {
      {"photo.jpeg", false, "Pictavine opens .png, .jpg and .gif pictures"},
      {"scan.bmp", false, "Pictavine opens .png, .jpg and .gif pictures"},
      {"DSC_0001.JPG", true, "A strip must be a PNG picture"},
      {"ANIM.GIF", true, "A strip must be a PNG picture"},
      {"scan.bmp", true, "A strip must be a PNG picture"},
  };
  for (const Case& c : cases) {
    Loading t;
    const std::string path = t.write_png(c.name, 40, 20);
    t.open_bar();
    Pictures before = t.pictures(t.back);
    t.answer(path);
    t.on_bar(c.strip ? kStrip : kSingle);
    EXPECT_EQ(t.st().saveorload, 2) << c.name;
    EXPECT_TRUE(t.pictures(t.back) == before) << c.name;
    auto* notice = t.app.engine.find_as<core::Notice>("notice");
    ASSERT_NE(notice, nullptr) << c.name;
    EXPECT_EQ(notice->text, c.notice) << c.name;
  }
  // An accepted choice and a cancelled one show nothing.
  Loading t;
  t.open_bar();
  t.dialogs.queue(ScriptedDialogs::Kind::Open, {true, {}});
  t.on_bar(kSingle);
  t.answer(t.write_png("CAM.JPG", 40, 20));
  t.on_bar(kSingle);
  EXPECT_EQ(t.back->sprite_width(), 40);
  EXPECT_FALSE(t.app.engine.exists("notice"));
}

// Dialogs that cannot be shown at all: each press that asks for one says so.
TEST(LoadBar, NoDialogProgramShowsTheNoticeOncePerPress) {
  struct NoDialogs : ScriptedDialogs {
    using ScriptedDialogs::ScriptedDialogs;
    int asked = 0;
    std::string open_file(const std::string&) override { return ++asked, ""; }
    std::string save_file(const std::string&) override { return ++asked, ""; }
    std::string unavailable() const override { return "No file dialog: install zenity"; }
  };
  Loading t;
  NoDialogs none{t.system};
  t.app.services.dialogs = &none;
  t.open_bar();
  for (int press = 1; press <= 2; ++press) {
    t.on_bar(kSingle);
    EXPECT_EQ(none.asked, press);
    auto* notice = t.app.engine.find_as<core::Notice>("notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text, "No file dialog: install zenity");
    EXPECT_EQ(notice->timer(core::Notice::kEndTimer), core::kNoticeFrames) << "shown afresh by each press";
    t.frames(10);
  }
  EXPECT_EQ(t.st().saveorload, 2);
  // The save bar says the same.
  t.click(16, 16);  // the load is cancelled
  t.frames(5);
  t.click(144 + 16, 16);
  t.frames(5);
  ASSERT_EQ(t.st().saveorload, 3);
  t.app.engine.destroy_all("notice");
  t.frames(1);
  t.on_bar(16);
  EXPECT_EQ(none.asked, 3);
  auto* notice = t.app.engine.find_as<core::Notice>("notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text, "No file dialog: install zenity");
  EXPECT_EQ(t.st().saveorload, 3);
  EXPECT_EQ(t.st().lock, 0);
}

TEST(LoadBar, CancelledDialogChangesNothingAndTheUserMayChooseAgain) {
  Loading t;
  t.st().pic2 = "/earlier/choice.png";
  t.open_bar();
  Pictures before = t.pictures(t.back);
  t.dialogs.queue(ScriptedDialogs::Kind::Open, {true, {}});
  t.on_bar(kSingle);
  EXPECT_EQ(t.st().pic2, "");  // the dialog's answer replaces the path
  EXPECT_EQ(t.st().saveorload, 2);
  EXPECT_EQ(t.bar()->image_index, 2);
  EXPECT_TRUE(t.pictures(t.back) == before);
  t.frames(10);
  ASSERT_TRUE(t.app.engine.exists("camera"));
  t.answer(t.write_png("b.png", 30, 60));
  t.on_bar(kSingle);
  EXPECT_EQ(t.back->sprite_height(), 60);
}

TEST(LoadBar, ButtonsSetTheEditedLayersFlagsWhileTheImportFollowsTheLoadMode) {
  Loading t;
  const std::string path = t.write_png("strip.png", 400, 100);
  t.open_bar(true);       // loading the background
  t.click(104 + 16, 16);  // editpic2: the foreground is edited now
  ASSERT_EQ(t.st().bfaoo, 0);
  t.on_bar(kTrans);
  EXPECT_EQ(t.st().trans2, 1);
  EXPECT_EQ(t.st().trans1, 0);
  EXPECT_EQ(t.bar()->image_index, 3);
  Pictures fore_before = t.pictures(t.fore);
  t.answer(path);
  t.on_bar(kStrip);
  EXPECT_EQ(t.st().anime2, 1);
  EXPECT_EQ(t.st().anime1, 0);
  // The background is loaded with its own flags: one opaque frame.
  EXPECT_EQ(t.back->image_number(), 1);
  EXPECT_EQ(t.back->sprite_width(), 400);
  EXPECT_EQ(t.back->display_picture->bitmap().get(0, 99).a, 255);
  EXPECT_EQ(t.st().pic2, path);
  EXPECT_EQ(t.st().pic1, "");
  EXPECT_TRUE(t.pictures(t.fore) == fore_before);
}

TEST(LoadBar, TransparencyClearsTheBottomLeftColour) {
  Loading t;
  render::Bitmap b(8, 4);
  b.fill(0x00FF00);
  b.set(0, 3, render::rgba_from_colour(0x0000FF));  // bottom-left: the background colour
  b.set(5, 1, render::rgba_from_colour(0x0000FF));
  b.set(6, 1, render::rgba_from_colour(0xFF0000));
  const std::string path = t.workdir + "/key.png";
  ASSERT_TRUE(platform::write_png_file(path, b, b.rect()));
  t.open_bar();
  t.on_bar(kTrans);
  ASSERT_EQ(t.st().trans1, 1);
  t.answer(path);
  t.on_bar(kSingle);
  const render::Bitmap& got = t.back->display_picture->bitmap();
  EXPECT_EQ(got.get(0, 3).a, 0);
  EXPECT_EQ(got.get(5, 1).a, 0);
  EXPECT_EQ(got.get(6, 1), render::rgba_from_colour(0xFF0000));
  EXPECT_EQ(got.get(2, 2), render::rgba_from_colour(0x00FF00));
  // The measuring picture is never made transparent.
  EXPECT_EQ(t.back->measuring_picture->bitmap().get(0, 3).a, 255);
}

// The file is decoded once: without transparency both pictures show the very
// same pixels (one copy in memory, however large the picture); with it, only
// the display picture's copy is changed.
TEST(LoadBar, OneDecodeServesBothPictures) {
  Loading t;
  const std::string path = t.write_png("strip.png", 400, 100);
  t.open_bar();
  t.answer(path);
  t.on_bar(kStrip);
  ASSERT_EQ(t.st().saveorload, 0);
  EXPECT_EQ(t.back->display_picture->pixels(), t.back->measuring_picture->pixels());
  EXPECT_EQ(t.back->display_picture->frame_count(), 4);
  EXPECT_EQ(t.back->measuring_picture->frame_count(), 1);
  t.frames(6);
  t.open_bar();
  t.on_bar(kTrans);
  t.answer(path);
  t.on_bar(kSingle);
  ASSERT_EQ(t.st().saveorload, 0);
  EXPECT_NE(t.back->display_picture->pixels(), t.back->measuring_picture->pixels());
  EXPECT_EQ(t.back->display_picture->bitmap().get(0, 99).a, 0);
  EXPECT_EQ(t.back->measuring_picture->bitmap().get(0, 99).a, 255);
}

TEST(LoadBar, TransparencyAndCountShareOneTenFrameGuard) {
  Loading t;
  t.open_bar();
  t.on_bar(kTrans);
  EXPECT_EQ(t.st().trans1, 1);
  EXPECT_EQ(t.cam()->tr1, 0);
  t.on_bar(kCount);  // within the pause: no flip
  EXPECT_EQ(t.st().ctimg, 0);
  t.frames(4);
  t.on_bar(kTrans);  // a release in the range restarts the pause
  EXPECT_EQ(t.st().trans1, 1);
  t.frames(8);
  EXPECT_EQ(t.cam()->tr1, 0);
  t.frames(2);
  EXPECT_EQ(t.cam()->tr1, 1);
  t.on_bar(kCount);
  EXPECT_EQ(t.st().ctimg, 1);
  EXPECT_EQ(t.bar()->image_index, 10);  // transparent, count on
  t.frames(10);
  t.on_bar(kCount);
  EXPECT_EQ(t.st().ctimg, 0);
  EXPECT_EQ(t.bar()->image_index, 3);
}

TEST(LoadBar, UnreadableFilesLeaveTheLayerAndTheBarAsTheyWere) {
  Loading t;
  const std::string good = t.write_png("good.png", 64, 32);
  std::string png;
  {
    std::ifstream in(good, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    png = ss.str();
  }
  // A well-formed header claiming 100000 x 100000 pixels.
  std::string huge = png;
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) huge[at + k] = static_cast<char>(v >> (24 - 8 * k));
  };
  put32(16, 100000);
  put32(20, 100000);
  put32(29, crc32(huge.substr(12, 17)));
  fs::create_directories(t.workdir + "/folder.png");
  const std::vector<std::string> bad{
      t.write_bytes("truncated.png", png.substr(0, png.size() / 2)),
      t.write_bytes("huge.png", huge),
      t.write_bytes("empty.png", ""),
      t.write_bytes("text.png", "not a picture at all"),
      t.write_bytes("fake.gif", "GIF89a\x01"),
      t.workdir + "/folder.png",
      t.workdir + "/missing.png",
  };
  for (bool strip : {true, false}) {
    t.open_bar();
    ASSERT_TRUE(t.app.engine.exists("camera"));
    for (const std::string& path : bad) {
      Pictures before = t.pictures(t.back);
      t.answer(path);
      t.on_bar(strip ? kStrip : kSingle);
      EXPECT_TRUE(t.pictures(t.back) == before) << path;
      EXPECT_EQ(t.st().saveorload, 2) << path;
      EXPECT_TRUE(t.app.engine.exists("camera")) << path;
    }
    // The program goes on: a good file still loads.
    t.answer(good);
    t.on_bar(strip ? kStrip : kSingle);
    EXPECT_EQ(t.st().saveorload, 0);
    EXPECT_EQ(t.back->sprite_width(), strip ? 32 : 64);
    t.frames(6);
  }
}

TEST(LoadBar, RefusedCorpusFilesLeaveTheLayerAsItWas) {
  const char* env = std::getenv("PICTAVINE_TESTDATA");
  const fs::path corpus = env && *env ? env : PICTAVINE_TESTDATA;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  Loading t;
  t.open_bar();
  int tried = 0;
  for (const auto& folder : fs::directory_iterator(corpus)) {
    std::ifstream manifest(folder.path() / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
      std::vector<std::string> cols;
      std::stringstream ss(line);
      for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
      if (cols.size() < 6 || cols[5].substr(0, cols[5].find(';')) != "refuse") continue;
      const std::string path = (folder.path() / cols[0]).string();
      if (!loading::accepted_path(path, false, false)) continue;
      Pictures before = t.pictures(t.back);
      t.answer(path);
      t.on_bar(kSingle);
      EXPECT_TRUE(t.pictures(t.back) == before) << path;
      EXPECT_EQ(t.st().saveorload, 2) << path;
      ++tried;
    }
  }
  EXPECT_GT(tried, 10);
}

TEST(LoadBar, SketchSaveStateComesBackThreeFramesAfterTheImport) {
  Loading t;
  t.st().effect = 7;
  t.st().saveorload = 4;
  t.st().savechoice = 6;
  t.open_bar(false);
  ASSERT_EQ(t.st().saveorload, 1);
  t.answer(t.write_png("a.png", 20, 20));
  t.on_bar(kSingle);  // the import runs in the release frame
  EXPECT_EQ(t.st().saveorload, 0);
  EXPECT_EQ(t.fore->sprite_width(), 20);
  t.frames(2);
  EXPECT_EQ(t.st().saveorload, 0);
  t.frames(1);
  EXPECT_EQ(t.st().saveorload, 4);
  EXPECT_EQ(t.st().savechoice, 6);
}

TEST(LoadBar, ANewPictureTakesTheStretchStripOfItsLayerAlong) {
  // The background in the stretch effect's Top mode with half its height as the strip:
  // a red 200 x 100 picture whose strip lies at (200, 150)-(400, 200).
  constexpr render::Colour kRed = 0x0000FF;
  for (bool background : {true, false}) {
    Loading t;
    render::Bitmap red(200, 100);
    red.fill(kRed);
    *t.back->display_picture = render::Picture(std::move(red), 1, 100, 50);
    t.back->x = 300, t.back->y = 200;
    t.fore->x = 900;  // out of the way
    t.st().effect = 2, t.st().bfaoo = 1, t.st().canstretch = 1, t.st().stretchy = 3, t.st().ytscl = 0.5;
    t.back->cansize = 0;  // only the release of Left acts
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, 37, 0, 0, {}});
    t.frames(1);
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyUp, 37, 0, 0, {}});
    t.frames(1);
    ASSERT_TRUE(t.app.engine.exists("splitrap"));
    t.st().tce[0] = 150, t.st().tce[2] = 450;  // the strip pulled wide
    // A 200 x 100 picture of columns into one layer.
    t.open_bar(background);
    t.answer(t.write_png("new.png", 200, 100));
    t.on_bar(kSingle);
    ASSERT_EQ(t.st().saveorload, 0) << background;
    // Only the loaded layer's baker goes: the other layer's strip is still its own.
    EXPECT_EQ(t.app.engine.exists("splitrap"), !background) << background;
    t.frames(1);
    const render::Bitmap& screen = t.app.engine.renderer().screen();
    if (background) {
      // The new picture shows flat, where the old strip was drawn.
      EXPECT_EQ(screen.get(250, 160), render::rgba_from_colour(50 * 601 + 10));
      EXPECT_EQ(render::colour_from_rgba(screen.get(160, 152)), core::kRoomBackground);
    } else {
      EXPECT_EQ(render::colour_from_rgba(screen.get(160, 152)), kRed);  // the widened strip
    }
  }
}

TEST(LoadBar, TouchGalleryImportsTheLastChosenPicture) {
  Loading t(true);
  ASSERT_EQ(t.st().osys, 1);
  const std::string first = t.write_png("first.png", 20, 20);
  const std::string last = t.write_png("last.jpg", 300, 100);  // a PNG inside: read by content
  t.open_bar();
  t.dialogs.queue(ScriptedDialogs::Kind::Gallery, {false, {first, last}});
  t.mouse(kStrip, 48);
  t.button(true);
  t.frames(1);
  t.button(false);
  t.frames(1);  // the release: the picker opens at the end of this frame
  EXPECT_EQ(t.st().opener, 0);
  ASSERT_EQ(t.dialogs.log.size(), 1u);
  EXPECT_EQ(t.dialogs.log[0], "gallery");
  t.frames(1);  // its answer arrives
  EXPECT_EQ(t.cam()->files, last);
  EXPECT_EQ(t.st().pic2, last);
  EXPECT_EQ(t.back->image_number(), 3);  // a JPG strip is taken on the touch variant
  EXPECT_EQ(t.st().saveorload, 0);

  // An answer without pictures, or one arriving after the bar closed, does nothing.
  t.frames(6);
  t.open_bar(false);
  t.dialogs.queue(ScriptedDialogs::Kind::Gallery, {true, {}});
  t.on_bar(kSingle);
  t.frames(1);
  EXPECT_EQ(t.cam()->files, "");
  EXPECT_EQ(t.st().saveorload, 1);
  EXPECT_EQ(t.fore->sprite_width(), 200);
}

TEST(LoadBar, TouchCountButtonAsksForTheCount) {
  Loading t(true);
  t.open_bar();
  t.dialogs.queue(ScriptedDialogs::Kind::Text, {false, {"3"}});
  t.on_bar(kCount);
  EXPECT_EQ(t.st().ctimg, 1);
  ASSERT_EQ(t.dialogs.log.size(), 1u);
  EXPECT_EQ(t.dialogs.log[0], "text Enter nunber of sub images");
  t.frames(10);
  t.on_bar(kCount);  // switching it off asks nothing
  EXPECT_EQ(t.st().ctimg, 0);
  EXPECT_EQ(t.dialogs.log.size(), 1u);
}

TEST(SaveBar, ShowsItsFrameAndLeavesTheLoadSideAlone) {
  Loading t;
  t.st().saveorload = 3;
  t.app.engine.create("camera", 0, 33);
  t.frames(1);
  EXPECT_EQ(t.bar()->image_index, 6);
  // In save mode the bar's releases ask for a file name, never touch the load flags.
  for (int i = 0; i < 2; ++i) t.dialogs.queue(platform::headless::ScriptedDialogs::Kind::Save, {true, {}});
  t.on_bar(kStrip);
  t.on_bar(kTrans);
  EXPECT_EQ(t.st().anime1, 0);
  EXPECT_EQ(t.st().trans1, 0);
  EXPECT_EQ(t.st().saveorload, 3);
  EXPECT_EQ(t.dialogs.log, (std::vector<std::string>{"save PNG file|*.png", "save PNG file|*.png"}));
  EXPECT_EQ(t.bar()->image_index, 7);
}
