#include "tools/drawingsheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/script.h"
#include "art/art.h"
#include "core/notice.h"
#include "layers/layer.h"
#include "platform/headless/screen_recorder.h"
#include "platform/keys.h"
#include "platform/library.h"
#include "platform/picture_files.h"
#include "platform/text_file.h"
#include "render/image_io.h"
#include "render/painter.h"
#include "test_app.h"
#include "tools/init_drawscreen.h"

using layers::Layer;
using platform::headless::screen_record;
using platform::headless::ScreenDrawing;
using testing_app::TestApp;
using tools::drawingsheet;
using Kind = platform::InputEvent::Kind;

namespace {

constexpr render::Colour kBlue = 0xFF0000, kGreen = 0x00FF00, kPen = 0x2040C0, kRoomGrey = 0xE4E4E4;

render::Picture flat(int w, int h, render::Colour c, double ox, double oy) {
  render::Bitmap b(w, h);
  b.fill(c);
  return render::Picture(std::move(b), 1, ox, oy);
}

// The work room at the sketch item with the pen active. The background is
// 40 x 30 blue with its origin at its centre, placed at (60, 80): it covers
// [40, 80) x [65, 95). The foreground is 20 x 20 green with its origin at its
// top-left, at (70, 80): [70, 90) x [80, 100). The canvas is 100 x 110.
struct Sketch : TestApp {
  Layer* back = nullptr;
  Layer* fore = nullptr;
  engine::Component* picker = nullptr;
  drawingsheet* sheet = nullptr;

  explicit Sketch(std::string dir = "", bool touch = false, platform::Size display = {1280, 800})
      : TestApp(touch, display, std::move(dir)) {
    platform::headless::reset_screen_record();
    start_work_room();
    back = app.engine.find_as<Layer>("base_picture");
    fore = app.engine.find_as<Layer>("picture1");
    *back->display_picture = flat(40, 30, kBlue, 20, 15);
    *fore->display_picture = flat(20, 20, kGreen, 0, 0);
    back->x = 60, back->y = 80;
    fore->x = 70, fore->y = 80;
    // To item 7 with the menu's right arrow.
    for (int i = 0; i < 7; ++i) {
      click_at(184 + 140, 16);
      frames(5);
    }
    EXPECT_EQ(st().effect, 7);
    st().colorforms = kPen;
  }
  // What the colour picker does once a colour is chosen: the pen is active and the sheet made.
  void take_pen() {
    if (!picker) picker = app.engine.create("curser_obj", 0, 0);
    st().curse = 2;
    sheet = app.engine.create_as<drawingsheet>("drawingsheet", 0, 0);
    frames(1);
  }
  void click_at(int x, int y) {
    mouse(x, y);
    button(true);
    frames(1);
    button(false);
    frames(1);
  }
  // A click with the picker where the pointer is; the point lands at (x + 1, y + 1).
  void pen_click(int x, int y) {
    picker->x = x, picker->y = y;
    click_at(x, y);
  }
  // A whole line: both clicks, far enough apart, and the commit.
  void line(int x1, int y1, int x2, int y2) {
    pen_click(x1 - 1, y1 - 1);
    frames(5);
    pen_click(x2 - 1, y2 - 1);
    frames(1 + tools::drawingsheet::kWrittenFrames);
  }
  void key(int code) {
    app.engine.input().queue({Kind::KeyDown, code, 0, 0, {}});
    frames(1);
    app.engine.input().queue({Kind::KeyUp, code, 0, 0, {}});
    frames(1);
  }
  std::string file(const std::string& name) const { return workdir + "/" + name; }
  render::Bitmap picture(const std::string& name) const {
    auto b = platform::load_image_file(file(name));
    EXPECT_TRUE(b) << name;
    return b ? *b : render::Bitmap();
  }
};

// Where the lines of a drawing are: the rasterizer's own pixels.
render::Bitmap lines_alone(int w, int h, std::initializer_list<std::array<double, 5>> lines, double dx = 0,
                           double dy = 0) {
  render::Bitmap b(w, h);
  for (const auto& l : lines)
    render::draw_thick_line(b, l[0] - dx, l[1] - dy, l[2] - dx, l[3] - dy, l[4], kPen, 1);
  return b;
}

}  // namespace

TEST(DrawingSheet, CreationReadsTheCounterBindsTheScreenAndProvidesTheStartingPicture) {
  Sketch t;
  ASSERT_TRUE(platform::write_number(t.file("ldcheck.txt"), 6));
  t.take_pen();
  EXPECT_EQ(t.st().mylines, 6);
  EXPECT_EQ(t.sheet->canpen, 1);
  EXPECT_EQ(t.sheet->sdp, 0);  // 1 only on the touch variant
#ifdef _WIN32
  EXPECT_EQ(t.st()._dll, "pictavine-screen.dll");
#elif defined(__EMSCRIPTEN__)
  EXPECT_EQ(t.st()._dll, "the screen-drawing library");
#else
  EXPECT_EQ(t.st()._dll, "libpictavine-screen.so");
#endif
  for (auto op : {t.st()._01, t.st()._02, t.st()._03, t.st()._04, t.st()._05, t.st()._06, t.st()._07,
                  t.st()._08, t.st()._09, t.st()._10, t.st()._11, t.st()._12, t.st()._13})
    EXPECT_NE(op, nullptr);
  EXPECT_TRUE(screen_record().initialised);
  EXPECT_TRUE(t.st().screenwhy.empty());
  // The shipped starting picture, copied: one transparent pixel.
  auto def = platform::load_image_file(t.file("def_pic.png"));
  ASSERT_TRUE(def);
  EXPECT_EQ(def->width(), 1);
  EXPECT_EQ(def->get(0, 0).a, 0);
}

TEST(DrawingSheet, ShippedStartingPictureIsTheOneTheProgramDraws) {
  auto shipped = platform::load_image_file(std::string(PICTAVINE_ASSET_DIR) + "/def_pic.png");
  ASSERT_TRUE(shipped);
  EXPECT_TRUE(*shipped == art::sketch_start_picture()->bitmap());
}

TEST(DrawingSheet, TwoLinesGoIntoOneLineDrawingAndTheCanvasShowsEverything) {
  Sketch t;
  t.take_pen();
  t.st().wideload = 3;
  // A second click within 5 frames of the first places nothing.
  t.pen_click(45, 100);
  EXPECT_EQ(t.st().penset, 1);
  EXPECT_EQ(t.st().startpenx, 46);
  EXPECT_EQ(t.st().startpeny, 101);
  t.pen_click(94, 100);
  EXPECT_EQ(t.sheet->canpen, 0);
  EXPECT_EQ(t.st().lock, 0);
  EXPECT_FALSE(std::filesystem::exists(t.file("bkg.png")));
  // Once the pause is over it places the end; the interface hides for the commit.
  t.frames(2);
  t.picker->x = 94, t.picker->y = 100;
  t.mouse(94, 100);
  t.button(true);
  t.frames(1);
  EXPECT_EQ(t.st().lock, 1);
  EXPECT_EQ(t.st().endpenx, 95);
  t.button(false);
  t.frames(1);
  // Committed: the files are written off this frame, and their outcome is taken two frames on.
  t.frames(tools::drawingsheet::kWrittenFrames - 1);
  EXPECT_EQ(t.st().lock, 1);
  t.frames(1);
  EXPECT_EQ(t.st().lock, 0);
  EXPECT_EQ(t.st().penset, 0);
  EXPECT_EQ(t.st().lineset, 0);
  EXPECT_EQ(t.sheet->canpen, 1);
  EXPECT_EQ(t.sheet->firln, 0);
  EXPECT_EQ(t.sheet->setup, 1);
  // A second line, standing, 1 wide.
  t.st().wideload = 1;
  t.line(30, 40, 30, 90);
  EXPECT_FALSE(std::filesystem::exists(t.file("Line_draw1.png")));

  // The line drawing: both lines and nothing else, pixel for pixel.
  const render::Bitmap drawing = t.picture("Line_draw0.png");
  EXPECT_TRUE(drawing == lines_alone(100, 110, {{46, 101, 95, 101, 3}, {30, 40, 30, 90, 1}}));
  // The canvas: the room's colour, both layers (the background over the
  // foreground), the lines.
  const render::Bitmap canvas = t.picture("bkg.png");
  ASSERT_EQ(canvas.width(), 100);
  ASSERT_EQ(canvas.height(), 110);
  auto at = [&](int x, int y) { return render::colour_from_rgba(canvas.get(x, y)); };
  EXPECT_EQ(at(10, 50), kRoomGrey);
  EXPECT_EQ(at(50, 70), kBlue);
  EXPECT_EQ(at(85, 85), kGreen);
  EXPECT_EQ(at(75, 85), kBlue);  // where they overlap
  EXPECT_EQ(at(60, 101), kPen);
  EXPECT_EQ(at(30, 60), kPen);
  EXPECT_EQ(canvas.get(99, 109).a, 255);
  // The sheet shows the canvas below the top bar, and the notice says where the lines went.
  ASSERT_TRUE(t.sheet->sprite);
  EXPECT_EQ(t.sheet->sprite->frame_height(), 110 - core::kTopBarHeight);
  EXPECT_EQ(t.sheet->sprite->yorigin, -core::kTopBarHeight);
  auto* notice = t.app.engine.find_as<core::Notice>("notice");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->text, "Saved Line_draw0.png");
  // The bar stays in front of the canvas, the menu in front of the bar's backdrop.
  t.frames(1);
  const render::Renderer& r = t.app.engine.renderer();
  EXPECT_EQ(render::colour_from_rgba(r.screen_colour(1021, 20)), art::kBar);
  EXPECT_NE(render::colour_from_rgba(r.screen_colour(184 + 136, 4)), art::kBar);  // the right arrow's face
  EXPECT_EQ(render::colour_from_rgba(r.screen_colour(10, 50)), kRoomGrey);        // the canvas's
  EXPECT_EQ(render::colour_from_rgba(r.screen_colour(60, 101)), kPen);
}

TEST(DrawingSheet, BackgroundChoiceKeepsItsRectangleOnlyAndCutsTheLineAtItsEdge) {
  Sketch t;
  t.take_pen();
  t.st().savechoice = 6;
  t.line(20, 80, 95, 80);  // across the background [40, 80) and beyond
  const render::Bitmap drawing = t.picture("Line_draw0.png");
  EXPECT_TRUE(drawing == lines_alone(40, 30, {{20, 80, 95, 80, 1}}, 40, 65));
  EXPECT_EQ(t.sheet->dim_x, 40);
  EXPECT_EQ(t.sheet->dim_width, 40);
  // A choice outside 5 to 7 keeps the region of the commit before.
  t.st().savechoice = 0;
  t.line(50, 70, 60, 70);
  EXPECT_EQ(t.picture("Line_draw0.png").width(), 40);
  // The foreground's rectangle; one reaching left of the canvas keeps its part inside.
  t.st().savechoice = 7;
  t.fore->x = 90;
  t.line(95, 85, 105, 85);
  EXPECT_EQ(t.picture("Line_draw0.png").width(), 20);
  t.fore->x = -15;
  t.line(1, 90, 3, 90);
  EXPECT_EQ(t.picture("Line_draw0.png").width(), 5);
}

TEST(DrawingSheet, EndCountsTheSketchAndTheNextSketchStartsTheNextFile) {
  Sketch t;
  t.take_pen();
  t.line(20, 50, 40, 50);
  t.key(keys::kEnd);
  EXPECT_FALSE(t.app.engine.exists("drawingsheet"));
  EXPECT_FALSE(t.app.engine.exists("curser_obj"));
  EXPECT_EQ(t.st().curse, 0);
  EXPECT_EQ(platform::read_first_number(t.file("ldcheck.txt")), 1);
  // The next sketch reads the counter and writes the next file, from the starting picture.
  t.picker = nullptr;
  t.take_pen();
  EXPECT_EQ(t.st().mylines, 1);
  t.line(60, 50, 70, 50);
  EXPECT_TRUE(t.picture("Line_draw1.png") == lines_alone(100, 110, {{60, 50, 70, 50, 1}}));
  // Ending without a line still counts, leaving a gap.
  t.key(keys::kEnd);
  t.picker = nullptr;
  t.take_pen();
  t.key(keys::kEnd);
  EXPECT_EQ(platform::read_first_number(t.file("ldcheck.txt")), 3);
  EXPECT_FALSE(std::filesystem::exists(t.file("Line_draw2.png")));
}

TEST(DrawingSheet, PenWidthKeysStopAtOneAndPauseBetweenSteps) {
  Sketch t;
  t.take_pen();
  t.st().wideload = 2;
  auto hold = [&](int code, int n) {
    t.app.engine.input().queue({Kind::KeyDown, code, 0, 0, {}});
    t.frames(n);
    t.app.engine.input().queue({Kind::KeyUp, code, 0, 0, {}});
    t.frames(1);
  };
  hold(keys::kDown, 30);  // a press steps once until the repeat delay is over
  EXPECT_EQ(t.st().wideload, 1);
  EXPECT_EQ(t.sheet->timer(tools::drawingsheet::kPenSizeTimer), -1);
  // At 1, Down is no step: the pause does not start, so Up steps at once.
  t.app.engine.input().queue({Kind::KeyDown, keys::kDown, 0, 0, {}});
  t.frames(1);
  EXPECT_EQ(t.sheet->pensizeadjust, 1);
  t.app.engine.input().queue({Kind::KeyUp, keys::kDown, 0, 0, {}});
  t.app.engine.input().queue({Kind::KeyDown, keys::kUp, 0, 0, {}});
  t.frames(1);
  EXPECT_EQ(t.st().wideload, 2);
  t.app.engine.input().queue({Kind::KeyUp, keys::kUp, 0, 0, {}});
  t.frames(6);
  // Held, Up steps on its first frame, on the 31st, then every 5 frames: 31, 36, 41.
  hold(keys::kUp, 42);
  EXPECT_EQ(t.st().wideload, 6);
  // Not with relative scaling on, nor without the pen.
  t.frames(5);
  t.st().sclon = 1;
  hold(keys::kUp, 3);
  t.st().sclon = 0, t.st().curse = 3;
  hold(keys::kUp, 3);
  EXPECT_EQ(t.st().wideload, 6);
}

TEST(DrawingSheet, ClicksInTheTopBarNeverPlaceAPoint) {
  Sketch t;
  t.take_pen();
  t.pen_click(300, 32);
  EXPECT_EQ(t.st().penset, 0);
  t.pen_click(300, 33);
  EXPECT_EQ(t.st().penset, 1);
  t.frames(5);
  t.pen_click(310, 20);
  EXPECT_EQ(t.sheet->canpen, 1);
  EXPECT_EQ(t.st().lock, 0);
}

TEST(DrawingSheet, MissingLayerAtTheCommitLeavesThePenPlacedUntilEnd) {
  Sketch t;
  t.take_pen();
  t.pen_click(20, 50);
  t.frames(5);
  t.picker->x = 40, t.picker->y = 50;
  t.mouse(40, 50);
  t.button(true);
  t.frames(1);
  t.app.engine.destroy(t.fore);  // gone before the commit runs
  t.button(false);
  t.frames(3);
  EXPECT_EQ(t.st().lock, 1);
  EXPECT_EQ(t.st().penset, 1);
  EXPECT_EQ(t.sheet->canpen, 0);
  EXPECT_FALSE(std::filesystem::exists(t.file("bkg.png")));
  t.key(keys::kEnd);
  EXPECT_EQ(t.st().lock, 0);
}

TEST(DrawingSheet, FailedWritesKeepTheEarlierFilesAndThePenWaitsWithAMessage) {
  Sketch t;
  t.take_pen();
  t.line(20, 50, 40, 50);
  std::ifstream first_in(t.file("Line_draw0.png"), std::ios::binary);
  const std::string first((std::istreambuf_iterator<char>(first_in)), std::istreambuf_iterator<char>());
  first_in.close();  // an open file cannot be removed on Windows
  // The line drawing cannot be replaced: a folder took its name. The canvas was written.
  std::filesystem::remove(t.file("Line_draw0.png"));
  std::filesystem::create_directory(t.file("Line_draw0.png"));
  t.line(20, 60, 40, 60);
  EXPECT_EQ(t.st().lock, 0);
  EXPECT_EQ(t.st().penset, 0);
  EXPECT_EQ(t.sheet->canpen, 1);
  auto* notice = t.app.engine.find_as<core::Notice>("notice");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->text.rfind("Could not save Line_draw0.png: ", 0), 0u) << notice->text;
  EXPECT_TRUE(std::filesystem::is_directory(t.file("Line_draw0.png")));
  // A canvas that cannot be replaced keeps the line drawing as it was too.
  std::filesystem::remove(t.file("Line_draw0.png"));
  {
    std::ofstream back(t.file("Line_draw0.png"), std::ios::binary);
    back << first;
  }
  std::filesystem::remove(t.file("bkg.png"));
  std::filesystem::create_directory(t.file("bkg.png"));
  t.line(20, 65, 40, 65);
  EXPECT_EQ(notice->text.rfind("Could not save bkg.png: ", 0), 0u) << notice->text;
  std::ifstream kept_in(t.file("Line_draw0.png"), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept_in)), std::istreambuf_iterator<char>()), first);
  kept_in.close();
  std::filesystem::remove(t.file("bkg.png"));
  t.line(20, 66, 40, 66);  // and with the folder gone it saves again, from the layers
  EXPECT_EQ(t.picture("bkg.png").width(), 100);
  // A canvas beyond the picture limits is refused, not made.
  t.back->x = 40000;
  t.line(20, 70, 40, 70);
  EXPECT_EQ(notice->text, "Line not saved: the canvas would be larger than a picture may be");
  EXPECT_EQ(t.picture("bkg.png").width(), 100);
  EXPECT_EQ(t.st().lock, 0);
  // Both pictures far off to the top-left: nothing to draw on.
  t.back->x = -500, t.fore->x = -500;
  t.line(20, 70, 40, 70);
  EXPECT_EQ(notice->text, "Line not saved: both pictures lie left of or above the room");
  EXPECT_EQ(t.st().penset, 0);
}

TEST(DrawingSheet, OnScreenSketchingDrawsOnTheScreenOnlyAndOneLinePerSketch) {
  Sketch t;
  t.take_pen();
  // The menu's middle box switches on-screen sketching on: the strip, the sheet stretched.
  t.click_at(184 + 60, 16);
  t.frames(5);
  ASSERT_EQ(t.st().candraw, 1);
  EXPECT_EQ(t.sheet->yscale, 4);
  EXPECT_EQ(t.sheet->sdp, 1);
  t.st().wideload = 3;
  // The marker: 5 wide in the pen's colour, from (x - 3, y + 3) to the pointer, mapped:
  // X = x, Y = y / 16 + 400 (a headless window stands at (0, 0)).
  t.picker->x = 320, t.picker->y = 480;
  t.mouse(320, 480);
  t.frames(1);
  const auto& shown = screen_record().shown;
  ASSERT_FALSE(shown.empty());
  const ScreenDrawing& marker = shown.back();
  EXPECT_EQ(marker.kind, ScreenDrawing::Kind::Line);
  EXPECT_EQ(marker.width, 5);
  EXPECT_EQ(marker.colour, kPen);
  EXPECT_DOUBLE_EQ(marker.v[0], 317);
  EXPECT_DOUBLE_EQ(marker.v[1], 483 / 16.0 + 400);
  EXPECT_DOUBLE_EQ(marker.v[2], 320);
  EXPECT_DOUBLE_EQ(marker.v[3], 480 / 16.0 + 400);
  // A pointer that moves clears the markers 5 frames after the first, so they never pile up.
  for (int i = 0; i < 30; ++i) {
    t.mouse(330 + i, 480);
    t.frames(1);
    if (i >= 6) {
      EXPECT_LE(shown.size(), 5u) << i;
    }
  }
  // The first click clears the screen and places the start; the marker stops.
  t.pen_click(319, 479);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(t.st().penset, 1);
  t.frames(5);
  t.pen_click(639, 159);
  // The line, then the blue frame's three sides with the window's corner at (0, 0).
  ASSERT_EQ(shown.size(), 4u);
  auto is = [](const ScreenDrawing& d, double x1, double y1, double x2, double y2, double w, double c) {
    return d.v[0] == x1 && d.v[1] == y1 && d.v[2] == x2 && d.v[3] == y2 && d.width == w && d.colour == c;
  };
  EXPECT_TRUE(is(shown[0], 320, 480 / 16.0 + 400, 640, 160 / 16.0 + 400, 3, kPen));
  const double adjw = t.st().adjw, adjy = t.st().adjy;
  EXPECT_TRUE(is(shown[1], -5, 192, -5, adjy, 5, 16711680));
  EXPECT_TRUE(is(shown[2], 0, adjy + 5, adjw, adjy + 5, 5, 16711680));
  EXPECT_TRUE(is(shown[3], adjw + 5, 192, adjw + 5, adjy, 5, 16711680));
  EXPECT_EQ(t.sheet->scdrawx, 640);
  EXPECT_EQ(t.st().lock2, 1);
  // No file, and the pen stays placed: further clicks place nothing until End.
  t.frames(10);
  EXPECT_FALSE(std::filesystem::exists(t.file("bkg.png")));
  EXPECT_FALSE(std::filesystem::exists(t.file("Line_draw0.png")));
  EXPECT_EQ(t.st().penset, 1);
  EXPECT_EQ(t.sheet->canpen, 0);
  t.pen_click(500, 300);
  t.frames(2);
  EXPECT_EQ(shown.size(), 4u);
  // A right click shows the marker again; End clears everything.
  t.mouse(500, 300);
  t.app.engine.input().queue({Kind::ButtonDown, 1, 500, 300, {}});
  t.frames(1);
  t.app.engine.input().queue({Kind::ButtonUp, 1, 500, 300, {}});
  t.frames(1);
  EXPECT_EQ(t.sheet->sdp, 1);
  t.key(keys::kEnd);
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(std::filesystem::exists(t.file("bkg.png")));
  EXPECT_EQ(platform::read_first_number(t.file("ldcheck.txt")), 1);
}

// The files of a line are written while the frames go on: a sheet that ends
// before their outcome is taken still saves the line whole and tells it.
TEST(DrawingSheet, ASheetEndingWhileItsLineIsWrittenSavesTheLineAndTellsIt) {
  for (const bool by_end_key : {true, false}) {
    SCOPED_TRACE(by_end_key ? "End" : "removed");
    Sketch t;
    t.take_pen();
    t.pen_click(19, 49);
    t.frames(5);
    t.pen_click(39, 49);  // its release is the commit's frame
    ASSERT_EQ(t.st().lock, 1);
    if (by_end_key) {
      t.key(keys::kEnd);
    } else {
      t.app.engine.destroy(t.sheet);
      t.frames(1);
    }
    EXPECT_FALSE(t.app.engine.exists("drawingsheet"));
    EXPECT_TRUE(t.picture("Line_draw0.png") == lines_alone(100, 110, {{20, 50, 40, 50, 1}}));
    EXPECT_EQ(t.picture("bkg.png").get(30, 50).a, 255);
    auto* notice = t.app.engine.find_as<core::Notice>("notice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "Saved Line_draw0.png");
  }
}

TEST(DrawingSheet, RemovalByTheMenuClearsTheScreenAndCounts) {
  Sketch t;
  t.take_pen();
  tools::set_pen(t.st(), 2, 0);
  tools::draw_line_screen(t.st(), 1, 2, 3, 4);
  ASSERT_EQ(screen_record().shown.size(), 1u);
  t.click_at(184 + 140, 16);  // on to item 8
  t.frames(2);
  EXPECT_FALSE(t.app.engine.exists("drawingsheet"));
  EXPECT_TRUE(screen_record().shown.empty());
  EXPECT_EQ(t.st().curse, 0);
  EXPECT_EQ(platform::read_first_number(t.file("ldcheck.txt")), 1);
}

namespace {

// A window that is no headless one, which a run with the real library has.
struct RealWindow : platform::headless::HeadlessWindow {
  using HeadlessWindow::HeadlessWindow;
  bool headless() const override { return false; }
};

}  // namespace

// An X11 session's message, with the X11 library.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
TEST(DrawingSheet, WithoutADisplaySketchingIntoFilesStillWorksAndTheOverlaySaysWhy) {
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old ? old : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  {
    Sketch t;
    RealWindow window({core::kRoomWidth, core::kRoomHeight});
    t.app.services.window = &window;
    t.app.services.screen_library = platform::installed_screen_library();
    testing::internal::CaptureStderr();
    t.take_pen();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.st().screenwhy,
              "Drawing on the screen is off: no X11 display could be reached (DISPLAY is not set or not "
              "answering)");
    EXPECT_EQ(err, "pictavine: " + t.st().screenwhy + "\n");
    // Told once, not again for the next sheet.
    t.key(keys::kEnd);
    t.picker = nullptr;
    testing::internal::CaptureStderr();
    t.take_pen();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Lines still go into the files; the screen's operations do nothing.
    t.line(20, 50, 40, 50);
    EXPECT_TRUE(std::filesystem::exists(t.file("Line_draw1.png")));
    EXPECT_EQ(tools::draw_line_screen(t.st(), 0, 0, 10, 10), 0);
    // On-screen sketching tells it in the strip.
    std::vector<render::Renderer::TracedDraw> trace;
    t.app.engine.renderer().set_trace(&trace);
    t.click_at(184 + 60, 16);
    t.frames(5);
    t.app.engine.renderer().set_trace(nullptr);
    bool told = false;
    for (const auto& d : trace) told = told || d.text == t.st().screenwhy;
    EXPECT_TRUE(told);
    t.app.services.window = &t.window;
    t.app.services.screen_library = platform::headless::recording_screen_library();
  }
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}
#endif

TEST(DrawingSheet, ScriptsCheckTheFilesAndTheScreen) {
  Sketch t;
  t.take_pen();
  std::ifstream in(std::string(PICTAVINE_TEST_DIR) + "/scripts/staged/sketch_lines.script");
  std::stringstream text;
  text << in.rdbuf();
  std::ostringstream out;
  app::ScriptRunner r(t.app, t.dialogs, t.system, out);
  EXPECT_EQ(r.run_text(text.str(), t.workdir), 0) << out.str();
}

TEST(DrawingSheet, ACounterThatCannotBeSavedIsToldAtEndAndTheNextSketchTakesTheNextFile) {
  Sketch t;
  t.take_pen();
  t.line(20, 50, 40, 50);
  const render::Bitmap first = t.picture("Line_draw0.png");
  // A folder where the counter file belongs: it cannot be written.
  std::filesystem::create_directories(t.file("ldcheck.txt"));
  testing::internal::CaptureStderr();
  t.key(keys::kEnd);
  const std::string err = testing::internal::GetCapturedStderr();
  auto* notice = t.app.engine.find_as<core::Notice>("notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text.rfind("Sketch count not saved: ", 0), 0u) << notice->text;
  EXPECT_GT(notice->text.size(), std::string("Sketch count not saved: ").size());  // and why
#ifndef __EMSCRIPTEN__  // under node the program's standard error is not the descriptor captured
  EXPECT_NE(err.find("could not save"), std::string::npos);
#endif
  // The next sketch does not draw into the last one's file.
  t.picker = nullptr;
  t.take_pen();
  EXPECT_EQ(t.st().mylines, 1);
  t.line(60, 50, 70, 50);
  EXPECT_TRUE(t.picture("Line_draw0.png") == first);
  EXPECT_TRUE(std::filesystem::exists(t.file("Line_draw1.png")));
}

TEST(DrawingSheet, ALostCounterGoesOnFromTheFirstFreeNumberAndIsWrittenBackExactly) {
  struct Case {
    const char* text;
    double read;  // the counter the sheet takes, with Line_draw0 to 2 already there
  } cases[] = {
      {"-5\n", 3}, {"1e308\n", 3}, {"abc\n", 3},     {"9223372036854775807\n", 3}, {"2.5\n", 3},
      {"", 3},     {"7\n", 7},     {" 12 \r\n", 12}, {"999999999\n", 999999999},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    Sketch t;
    for (int n = 0; n < 3; ++n) std::ofstream(t.file("Line_draw" + std::to_string(n) + ".png")) << "old";
    std::ofstream(t.file("ldcheck.txt")) << k.text;
    t.take_pen();
    EXPECT_EQ(t.st().mylines, k.read);
    t.key(keys::kEnd);
    // Written as the digits of the number, so the next start reads the same one.
    std::ifstream in(t.file("ldcheck.txt"));
    std::stringstream s;
    s << in.rdbuf();
    std::ostringstream want;
    want << static_cast<long long>(k.read) + 1 << "\n";
    EXPECT_EQ(s.str(), want.str());
    for (int n = 0; n < 3; ++n) {
      std::ifstream old(t.file("Line_draw" + std::to_string(n) + ".png"));
      std::string word;
      old >> word;
      EXPECT_EQ(word, "old");
    }
  }
}

TEST(DrawingSheet, TheTouchVariantsFilesAreRoomPixelsWhateverTheDisplay) {
  // The canvas and the line drawing are drawn apart from the screen: the same
  // pixels as on the desktop, however the display shows the frame.
  Sketch desktop;
  desktop.take_pen();
  desktop.line(20, 50, 40, 50);
  for (const platform::Size display : {platform::Size{1024, 600}, platform::Size{1280, 800}}) {
    SCOPED_TRACE(std::to_string(display.w) + " x " + std::to_string(display.h));
    Sketch t("", true, display);
    t.st().folder1 = "";
    t.take_pen();
    t.line(20, 50, 40, 50);
    EXPECT_EQ(t.picture("bkg.png").width(), 100);
    EXPECT_TRUE(t.picture("bkg.png") == desktop.picture("bkg.png"));
    EXPECT_TRUE(t.picture("Line_draw0.png") == desktop.picture("Line_draw0.png"));
  }
}
