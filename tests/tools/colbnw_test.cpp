// The colorizer: what it copies, what it draws, its progress and its saves.

#include "tools/colbnw.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/picture_files.h"
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "app/script.h"
#include "core/notice.h"
#include "layers/layer.h"
#include "platform/keys.h"
#include "render/image_io.h"
#include "test_app.h"

using layers::Layer;
using testing_app::TestApp;
using tools::colbnw;
namespace fs = std::filesystem;

// Windows and node know neither a folder's mode nor a file-size limit.
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
#define PICTAVINE_NO_WRITE_LIMITS 1
#endif

namespace {

// Blue with a red pixel at (1, 0), a green one at (0, 2), a half-transparent
// orange at (w - 1, h - 1) and a transparent one left of it: a flip, a turn or a
// red/blue swap shows.
render::Bitmap marked_picture(int w, int h) {
  render::Bitmap b(w, h);
  b.fill(render::kBlue);
  b.set(1, 0, {255, 0, 0, 255});
  b.set(0, 2, {0, 255, 0, 255});
  b.set(w - 1, h - 1, {240, 140, 20, 128});
  b.set(w - 2, h - 1, {90, 90, 90, 0});
  return b;
}

// Grey and colour ramps at every opacity: all three classes, and alpha from 0 to 255.
render::Bitmap ramps(int w, int h) {
  render::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto v = static_cast<std::uint8_t>((x * 255) / (w - 1));
      const auto a = static_cast<std::uint8_t>(y == 0 ? 255 : y == 1 ? 0 : (y * 37 + x * 11) % 256);
      b.set(x, y,
            y % 2 ? render::Rgba{v, v, v, a} : render::Rgba{v, static_cast<std::uint8_t>(255 - v), 60, a});
    }
  return b;
}

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

struct Colorizer : TestApp {
  Layer* back;
  Layer* fore;
  explicit Colorizer(bool touch = false, std::string dir = "") : TestApp(touch, {1280, 800}, std::move(dir)) {
    start_work_room();
    back = app.engine.find_as<Layer>("base_picture");
    fore = app.engine.find_as<Layer>("picture1");
  }
  // A layer's picture with its origin at the top-left, as the menu leaves it.
  static void picture(Layer* l, render::Bitmap b) {
    l->show(std::make_shared<render::Picture>(std::move(b), 1, 0, 0));
  }
  // Switched on for the edited layer as the menu does it (item 8, the layers hidden).
  colbnw* on(bool background = true) {
    st().effect = 8;
    st().bfaoo = background ? 1 : 0;
    (background ? st().graytocol1 : st().graytocol2) = 1;
    st().lock2 = 1;
    return app.engine.create_as<colbnw>("colbnw", 0, 0);
  }
  // A palette or level step as the keys make it, drawn and reported finished.
  void restart(colbnw* c) {
    c->wkg = 1;
    c->donz = 0;
    st().cent = 0;
    frames(2);
  }
  void key(int code) {
    app.engine.input().queue({platform::InputEvent::Kind::KeyDown, code, 0, 0, {}});
    frames(1);
    app.engine.input().queue({platform::InputEvent::Kind::KeyUp, code, 0, 0, {}});
    frames(1);
  }
  colbnw* colorizer() { return app.engine.find_as<colbnw>("colbnw"); }
  std::string notice() {
    auto* n = app.engine.find_as<core::Notice>("notice");
    return n ? n->text : "";
  }
  // The texts drawn in one frame.
  std::vector<std::string> texts_drawn() {
    std::vector<render::Renderer::TracedDraw> trace;
    app.engine.renderer().set_trace(&trace);
    app.engine.renderer().set_frame_reuse(false);
    frames(1);
    app.engine.renderer().set_trace(nullptr);
    app.engine.renderer().set_frame_reuse(true);
    std::vector<std::string> out;
    for (auto& d : trace)
      if (!d.text.empty()) out.push_back(d.text);
    return out;
  }
  bool drew(const std::string& text) {
    auto all = texts_drawn();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
};

int run_script(TestApp& t, const std::string& file, const std::string& dir, std::string& out) {
  std::ifstream in(std::string(PICTAVINE_TEST_DIR) + "/scripts/staged/" + file);
  std::stringstream text;
  text << in.rdbuf();
  std::ostringstream says;
  app::ScriptRunner r(t.app, t.dialogs, t.system, says);
  t.start();
  const int rc = r.run_text(text.str(), dir);
  out = says.str();
  return rc;
}

// The scripts' picture, 320 x 240, in `dir`.
void put_photo(const std::string& dir) {
  const render::Bitmap photo = ramps(320, 240);
  ASSERT_TRUE(platform::write_png_file(dir + "/photo.png", photo, photo.rect()));
}

render::Bitmap load(const std::string& path) {
  auto b = platform::load_image_file(path);
  EXPECT_TRUE(b) << path;
  return b ? *b : render::Bitmap();
}

}  // namespace

TEST(Colorizer, CopiesTheEditedPictureByteForByte) {
  Colorizer t;
  Colorizer::picture(t.back, marked_picture(6, 4));
  Colorizer::picture(t.fore, render::Bitmap(3, 2));
  t.st().graytocol2 = 1;  // both on: the background wins
  colbnw* c = t.on(true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->w, 6);
  EXPECT_EQ(c->h, 4);
  EXPECT_EQ(c->t, 24);
  EXPECT_EQ(c->wkg, 0);
  EXPECT_EQ(c->donz, 0);
  EXPECT_EQ(c->cbit, 1);
  EXPECT_EQ(t.st().instruct, "Loading...");
  ASSERT_EQ(c->buf.size(), 96u);
  // Pixel (x, y) at (x + y w) 4, as B, G, R, A.
  auto bytes = [&](int x, int y) {
    const std::uint8_t* b = &c->buf[static_cast<std::size_t>(x + y * 6) * 4];
    return std::vector<int>{b[0], b[1], b[2], b[3]};
  };
  EXPECT_EQ(bytes(0, 0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(bytes(1, 0), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(bytes(0, 2), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(bytes(4, 3)[3], 0);
  const render::Rgba half = t.back->sprite->bitmap().get(5, 3);
  EXPECT_EQ(bytes(5, 3), (std::vector<int>{half.b, half.g, half.r, 128}));
  ASSERT_TRUE(c->sur && c->sur2);
  EXPECT_EQ(*c->sur2, *c->sur);

  // The foreground alone.
  t.app.engine.destroy_all("colbnw");
  t.st().graytocol1 = 0;
  c = t.on(false);
  EXPECT_EQ(c->w, 3);
  EXPECT_EQ(c->h, 2);
}

TEST(Colorizer, DrawsWhatThePointByPointRuleDraws) {
  Colorizer t;
  Colorizer::picture(t.back, ramps(37, 23));
  colbnw* c = t.on();
  render::Renderer& r = t.app.engine.renderer();
  for (int palette = 0; palette <= 6; ++palette)
    for (int level : {0, 120, 255}) {
      SCOPED_TRACE("palette " + std::to_string(palette) + ", level " + std::to_string(level));
      t.st().palrgb = palette;
      t.st().trim = level;
      t.restart(c);
      EXPECT_EQ(c->donz, c->t);
      const double p = c->p, cbit = c->cbit;
      // The copy, then every pixel as a point of opacity alpha / 255, over the background.
      auto ref = render::Renderer::make_surface(core::kRoomWidth, core::kRoomHeight);
      ref->fill(t.app.engine.background());
      render::draw_image(*ref, *c->sur2, c->sur2->rect(), render::Placement{0, colbnw::kTop});
      r.push_target(ref);
      for (int yy = 0; yy < 23; ++yy)
        for (int xx = 0; xx < 37; ++xx) c->whole_picture(xx, yy);
      r.pop_target();
      EXPECT_EQ(c->p, p);
      EXPECT_EQ(c->cbit, cbit);
      int wrong = 0;
      for (int y = 34; y < 34 + 23; ++y)
        for (int x = 0; x < 37; ++x) wrong += r.screen().at(x, y) != ref->at(x, y);
      EXPECT_EQ(wrong, 0);
    }
}

TEST(Colorizer, ReportsItsProgressAndFinishesOneFrameAfterARestart) {
  struct Case {
    double donz;
    double cent;
    const char* text;
  } cases[] = {{0, 0, "Rendering-#   5%"}, {1, 5, "Rendering-#   10%"}, {10, 48, "Rendering-#   53%"}};
  for (const Case& k : cases) {
    Colorizer t;
    Colorizer::picture(t.back, render::Bitmap(10, 2));
    colbnw* c = t.on();
    c->wkg = 1;
    c->donz = k.donz;
    t.frames(1);
    EXPECT_EQ(t.st().cent, k.cent) << k.donz;
    EXPECT_EQ(t.st().instruct, k.text);
    EXPECT_EQ(t.st().snshop, 0);
    EXPECT_EQ(c->donz, 20);  // the frame drew every pixel
    t.frames(1);
    EXPECT_EQ(t.st().instruct, "Finished!");
    EXPECT_EQ(t.st().cent, 95);
    EXPECT_EQ(c->wkg, 0);
    EXPECT_EQ(t.st().snshop, 1);
  }
  // With nothing to draw the rendering never finishes.
  Colorizer t;
  t.back->sprite.reset();
  colbnw* c = t.on();
  c->wkg = 1;
  t.frames(3);
  EXPECT_EQ(c->wkg, 1);
  EXPECT_EQ(t.st().snshop, 0);
}

TEST(Colorizer, EnterSavesOnlyWhenAFinishedRenderingIsShownOnTheDesktop) {
  struct Case {
    const char* name;
    bool touch;
    std::function<void(Colorizer&, colbnw*)> then;
    bool saves;
  } cases[] = {
      {"ready", false, [](Colorizer&, colbnw*) {}, true},
      {"rendering", false, [](Colorizer&, colbnw* c) { c->wkg = 1; }, false},
      {"nothing to save", false, [](Colorizer& t, colbnw*) { t.st().snshop = 0; }, false},
      {"outside item 8", false, [](Colorizer& t, colbnw*) { t.st().effect = 7; }, false},
      {"touch variant", true, [](Colorizer&, colbnw*) {}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Colorizer t(k.touch);
    Colorizer::picture(t.back, marked_picture(8, 6));
    colbnw* c = t.on();
    t.restart(c);
    ASSERT_EQ(t.st().snshop, 1);
    k.then(t, c);
    t.key(keys::kEnter);
    EXPECT_EQ(c->shsv, k.saves ? 1 : 0);
    t.frames(6);
    EXPECT_EQ(t.st().inc1, k.saves ? 1 : 0);
    EXPECT_EQ(fs::exists(t.workdir + "/Colorized_A1.png"), k.saves);
  }
}

TEST(Colorizer, TheTouchStripsSaveGoesIntoTheSaveFolder) {
  Colorizer t(true);
  Colorizer::picture(t.fore, marked_picture(8, 6));
  colbnw* c = t.on(false);
  t.restart(c);
  const std::string folder = t.workdir + "/shared";
  fs::create_directories(folder);
  t.st().folder1 = folder;
  c->request_save();
  t.frames(6);
  EXPECT_EQ(t.st().inc2, 1);
  const render::Bitmap saved = load(folder + "/Colorized_B1.png");
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(text_of(t.workdir + "/BnWB.txt"), "1\n");
  EXPECT_EQ(t.fore->sprite, t.st().pic7);
}

TEST(Colorizer, ScriptedWholeUseAndASecondRun) {
  const std::string dir = testing_app::temp_folder("colorizer");
  put_photo(dir);
  Colorizer first(false, dir);
  std::string says;
  ASSERT_EQ(run_script(first, "colorizer.script", dir, says), 0) << says;
  // The file is the shown rectangle, pixel for pixel, and the counter file holds 1.
  const render::Bitmap saved = load(dir + "/Colorized_A1.png");
  const render::Bitmap shown = load(dir + "/shown.png").copy_rect({0, 34, 320, 240});
  EXPECT_TRUE(saved == shown);
  EXPECT_EQ(text_of(dir + "/BnWA.txt"), "1\n");
  // The layer shows it, about its centre.
  Layer* back = first.app.engine.find_as<Layer>("base_picture");
  EXPECT_EQ(back->sprite, first.st().pic6);
  const int left = static_cast<int>(back->x) - 160, top = static_cast<int>(back->y) - 120;
  const render::Bitmap layer = load(dir + "/layer.png");
  int wrong = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const int sx = left + x, sy = top + y;
      if (sx < 0 || sy < 32 || sx >= 1024 || sy >= 720 || saved.get(x, y).a != 255) continue;
      wrong += layer.get(sx, sy) != saved.get(x, y);
    }
  EXPECT_EQ(wrong, 0);

  const std::string first_file = text_of(dir + "/Colorized_A1.png");
  Colorizer second(false, dir);
  EXPECT_EQ(run_script(second, "colorizer_again.script", dir, says), 0) << says;
  EXPECT_EQ(text_of(dir + "/BnWA.txt"), "2\n");
  EXPECT_EQ(text_of(dir + "/Colorized_A1.png"), first_file);
}

TEST(Colorizer, ALostCounterNeverOverwritesASavedFile) {
  struct Case {
    const char* name;
    const char* counter;  // nullptr: the file is gone
  } cases[] = {{"deleted", nullptr}, {"damaged", "x!\n"},  {"negative", "-4\n"},
               {"huge", "1e300\n"},  {"letters", "abc\n"}, {"beyond the limit", "9223372036854775807\n"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string dir = testing_app::temp_folder("counter");
    put_photo(dir);
    const render::Bitmap old = marked_picture(5, 5);
    ASSERT_TRUE(platform::write_png_file(dir + "/Colorized_A1.png", old, old.rect()));
    const std::string old_bytes = text_of(dir + "/Colorized_A1.png");
    if (k.counter) std::ofstream(dir + "/BnWA.txt") << k.counter;
    Colorizer t(false, dir);
    std::string says;
    EXPECT_EQ(run_script(t, "colorizer_again.script", dir, says), 0) << says;
    EXPECT_EQ(text_of(dir + "/Colorized_A1.png"), old_bytes);
    EXPECT_EQ(text_of(dir + "/BnWA.txt"), "2\n");
  }
}

TEST(Colorizer, AFailedSaveSaysSoAndLeavesEveryFileAndTheLayerAsTheyWere) {
  struct Case {
    const char* name;
    std::function<void(const std::string&dir)> spoil, mend;
  } cases[] = {
      {"working folder gone", [](const std::string& dir) { fs::remove_all(dir); },
       [](const std::string& dir) { fs::create_directories(dir); }},
#ifndef PICTAVINE_NO_WRITE_LIMITS  // neither the folder's mode nor a file-size limit stops writes there
      {"working folder read-only", [](const std::string& dir) { ::chmod(dir.c_str(), 0555); },
       [](const std::string& dir) { ::chmod(dir.c_str(), 0755); }},
      {"disk full",
       [](const std::string&) {
         ::signal(SIGXFSZ, SIG_IGN);
         rlimit small{};
         ::getrlimit(RLIMIT_FSIZE, &small);
         small.rlim_cur = 1024;  // more than a line of error, less than the picture
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       [](const std::string&) {
         rlimit lim{};
         ::getrlimit(RLIMIT_FSIZE, &lim);
         lim.rlim_cur = lim.rlim_max;
         ::setrlimit(RLIMIT_FSIZE, &lim);
       }},
#endif
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Root writes into read-only folders.
#ifndef _WIN32
    if (std::string(k.name) == "working folder read-only" && ::geteuid() == 0) continue;
#endif
    const std::string dir = testing_app::temp_folder("unwritable");
    const render::Bitmap old = marked_picture(5, 5);
    ASSERT_TRUE(platform::write_png_file(dir + "/Colorized_A1.png", old, old.rect()));
    std::ofstream(dir + "/BnWA.txt") << "1\n";
    const std::string old_bytes = text_of(dir + "/Colorized_A1.png");
    Colorizer t(false, dir);
    ASSERT_EQ(t.st().inc1, 1);
    Colorizer::picture(t.back, ramps(120, 90));
    const render::SharedPicture before = t.back->sprite;
    colbnw* c = t.on();
    t.restart(c);
    const bool folder_kept = std::string(k.name) != "working folder gone";
    k.spoil(dir);
    testing::internal::CaptureStderr();
    t.key(keys::kEnter);
    const std::string err = testing::internal::GetCapturedStderr();
    k.mend(dir);
    t.frames(6);
    const std::string path = (fs::path(dir) / "Colorized_A2.png").make_preferred().string();
#ifndef __EMSCRIPTEN__  // under node the program's standard error is not the descriptor captured
    EXPECT_NE(err.find("could not save " + path), std::string::npos) << err;
#endif
    EXPECT_EQ(t.notice().rfind("Could not save Colorized_A2.png: ", 0), 0u) << t.notice();
    EXPECT_EQ(t.st().instruct, "  Not saved!");
    EXPECT_TRUE(c->save_failed());
    EXPECT_TRUE(t.drew("  Not saved!"));
    EXPECT_EQ(c->shsv, 0);
    EXPECT_EQ(t.st().inc1, 1);  // the number was not used
    EXPECT_EQ(t.back->sprite, before);
    EXPECT_FALSE(t.st().pic6);
    if (folder_kept) {
      EXPECT_EQ(names_in(dir), (std::set<std::string>{"Colorized_A1.png", "BnWA.txt"}));
      EXPECT_EQ(text_of(dir + "/Colorized_A1.png"), old_bytes);
      EXPECT_EQ(text_of(dir + "/BnWA.txt"), "1\n");
    }
    // Once the folder can be written again, the same number is saved.
    t.key(keys::kEnter);
    t.frames(6);
    EXPECT_TRUE(fs::exists(dir + "/Colorized_A2.png"));
    EXPECT_EQ(text_of(dir + "/BnWA.txt"), "2\n");
    EXPECT_EQ(t.back->sprite, t.st().pic6);
    EXPECT_FALSE(c->save_failed());
  }
}

TEST(Colorizer, APictureBeyondTheLimitsShowsAMessageAndStaysHarmless) {
  Colorizer t;
  const int too_wide = render::kMaxPictureSide + 1;
  Colorizer::picture(t.back, render::Bitmap(too_wide, 1));
  testing::internal::CaptureStderr();
  colbnw* c = t.on();
  const std::string err = testing::internal::GetCapturedStderr();
#ifndef __EMSCRIPTEN__  // under node the program's standard error is not the descriptor captured
  EXPECT_NE(err.find("Too large"), std::string::npos) << err;
#endif
  EXPECT_FALSE(c->sur2);
  EXPECT_TRUE(c->buf.empty());
  EXPECT_TRUE(t.drew("Too large to colourise (" + std::to_string(too_wide) + " x 1)"));
  c->wkg = 1;
  t.frames(3);
  EXPECT_EQ(t.st().snshop, 0);
  t.st().snshop = 1;
  c->wkg = 0;
  t.key(keys::kEnter);
  t.frames(6);
  EXPECT_EQ(t.st().inc1, 0);  // nothing written, so the number is not used
  EXPECT_FALSE(fs::exists(t.workdir + "/Colorized_A1.png"));
}

TEST(Colorizer, RemovalFreesWhatItMade) {
  Colorizer t;
  Colorizer::picture(t.back, ramps(40, 30));
  colbnw* c = t.on();
  t.restart(c);
  // The program closed with Backspace: the buffer goes at once, drawing goes on.
  t.key(keys::kBackspace);
  EXPECT_TRUE(c->buf.empty());
  std::weak_ptr<render::Bitmap> sur = c->sur, sur2 = c->sur2;
  t.app.engine.destroy_all("colbnw");
  t.frames(2);  // the last frame's draw list lets go too
  EXPECT_TRUE(sur.expired());
  EXPECT_TRUE(sur2.expired());
}

TEST(Colorizer, TheSaveHoldsTheWholeRecolouredPictureWhateverTheWindowOrDisplay) {
  // Palette 3 at level 120: dark pixels take it in green, middle ones in red, bright
  // ones in blue (the table written out here, not the program's).
  auto recoloured = [](render::Rgba p) {
    const int sum = p.r + p.g + p.b;
    if (sum <= 255)
      p.g = 120;
    else if (sum <= 510)
      p.r = 120;
    else
      p.b = 120;
    return p;
  };
  struct Case {
    bool touch;
    platform::Size display;
    int w, h;
  } cases[] = {
      {false, {1280, 800}, 1600, 1200},  // larger than the room: the part off screen is saved too
      {false, {1280, 800}, 320, 240},
      {true, {1024, 600}, 320, 240},  // shown at 800 x 600 of the display's pixels
      {true, {1280, 800}, 320, 240},  // shown at 1024 x 768
      {true, {1024, 600}, 1600, 1200},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE((k.touch ? "touch " : "desktop ") + std::to_string(k.display.w) + "x" +
                 std::to_string(k.display.h) + ", " + std::to_string(k.w) + " x " + std::to_string(k.h));
    TestApp t(k.touch, k.display);
    t.start_work_room();
    Layer* back = t.app.engine.find_as<Layer>("base_picture");
    // Opaque ramps in all three classes, and one transparent pixel in the far corner.
    render::Bitmap photo(k.w, k.h);
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x)
        photo.set(x, y,
                  {static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(y % 256),
                   static_cast<std::uint8_t>((x + y) % 256), 255});
    photo.set(k.w - 1, k.h - 1, {10, 20, 30, 0});
    const render::Bitmap source = photo;
    Colorizer::picture(back, std::move(photo));
    t.st().folder1 = "";
    t.st().effect = 8;
    t.st().bfaoo = 1;
    t.st().graytocol1 = 1;
    t.st().lock2 = 1;
    auto* c = t.app.engine.create_as<colbnw>("colbnw", 0, 0);
    t.st().palrgb = 3;
    t.st().trim = 120;
    c->wkg = 1;
    c->donz = 0;
    t.frames(2);
    ASSERT_EQ(t.st().snshop, 1);
    c->request_save();
    t.frames(6);
    const render::Bitmap saved = load(t.workdir + "/Colorized_A1.png");
    ASSERT_EQ(saved.width(), k.w);
    ASSERT_EQ(saved.height(), k.h);
    int wrong = 0;
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x) {
        const render::Rgba want = x == k.w - 1 && y == k.h - 1
                                      ? render::rgba_from_colour(t.app.engine.background())
                                      : recoloured(source.get(x, y));
        wrong += saved.get(x, y) != want;
      }
    EXPECT_EQ(wrong, 0);
    // Loaded back as the layer's picture at its own size.
    EXPECT_EQ(back->sprite, t.st().pic6);
    EXPECT_EQ(back->sprite_width(), k.w);
    EXPECT_EQ(back->sprite_height(), k.h);
  }
}
