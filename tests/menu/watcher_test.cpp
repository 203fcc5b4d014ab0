/*
 * Checks what the overlay writes on the screen for a given program state. The fixture hooks a
 * trace into the renderer, so a test sets fields of the state, runs one frame and compares the
 * position, colour and text of each piece of writing. Two things the trace does not tell are read
 * from the renderer itself: whether a frame was reused, and the colour of single pixels. Number
 * formatting is tested first, since the expected entries depend on it.
 */
#include "menu/watcher.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/numbers.h"
#include "layers/layer.h"
#include "test_app.h"

using testing_app::TestApp;

namespace {

// A started work room whose text output is recorded. The watcher is looked up after
// start_work_room(), and the trace is connected last, so drawing during the start is not recorded.
struct Overlay : TestApp {
  menu::watcher* w;
  std::vector<render::Renderer::TracedDraw> drawn;
  Overlay() {
    start_work_room();
    w = app.engine.find_as<menu::watcher>("watcher");
    app.engine.renderer().set_trace(&drawn);
  }
  // drawn is destroyed before the TestApp base that holds the renderer, so the renderer must let
  // go of its pointer first.
  ~Overlay() { app.engine.renderer().set_trace(nullptr); }
  // What is written in one frame, as "x,y,colour,text".
  std::vector<std::string> frame() {
    // Without this the entries of earlier frames would still be in the list, and a word that has
    // gone would seem to be drawn.
    drawn.clear();
    frames(1);
    std::vector<std::string> out;
    // Draws without text are skipped. A blur label in white comes out as "216,8,16777215,Blur 0%".
    for (const auto& d : drawn)
      if (!d.text.empty())
        out.push_back(core::format_number(d.x) + "," + core::format_number(d.y) + "," +
                      std::to_string(d.colour) + "," + d.text);
    return out;
  }
  // Runs a new frame on each call. To check several texts of the same frame, call frame() once and
  // search its result.
  bool wrote(const std::string& entry) {
    auto d = frame();
    return std::find(d.begin(), d.end(), entry) != d.end();
  }
};

// The label spot of the menu at (184, 0).
const std::string kLabel = "216,8,";
const std::string kBlack = "0,";
// 16777215 is 0xFFFFFF, white as a decimal number, the way std::to_string writes the colour.
const std::string kWhite = "16777215,";

}  // namespace

// A value very close to a whole number counts as whole, so 100.00000000001 gives "100", and
// negative zero loses its sign.
TEST(OverlayNumbers, WholeWithoutDecimalsElseTwo) {
  EXPECT_EQ(core::format_number(99), "99");
  EXPECT_EQ(core::format_number(-359), "-359");
  EXPECT_EQ(core::format_number(0.5), "0.50");
  EXPECT_EQ(core::format_number(212.25), "212.25");
  EXPECT_EQ(core::format_number(100.00000000001), "100");
  EXPECT_EQ(core::format_number(-0.0), "0");
}

TEST(Overlay, WordsOfEachItemOffAndOn) {
  struct Case {
    double effect;
    // A pointer to a member lets the one loop below switch a different field for each item.
    double core::AppState::*flag;  // nullptr: a page or nothing to switch
    const char* off;
    const char* on;
  } cases[] = {
      {1, &core::AppState::canblur, "Blur", "Blur 0%"},
      {3, &core::AppState::canalpha, "Alpha", "Alpha 100%"},
      {5, &core::AppState::blacknwhite1, "Greyscale", "Color"},
      {6, &core::AppState::cansat1, "Hue shift", "Hue- 0%"},
      {10, &core::AppState::infoman, "About", "Menu"},
      {11, &core::AppState::infoman, "Settings", "Menu"},
      {12, &core::AppState::infoman, "Homepage", ""},
  };
  for (const Case& c : cases) {
    Overlay t;
    t.st().effect = c.effect;
    EXPECT_TRUE(t.wrote(kLabel + kBlack + c.off)) << c.off;
    t.st().*c.flag = 1;
    // The homepage item has no fixed word when on: it shows whatever instruct holds, so the test
    // supplies a text and expects it back.
    if (c.effect == 12) t.st().instruct = "connecting";
    std::string on = c.effect == 12 ? "connecting" : c.on;
    EXPECT_TRUE(t.wrote(kLabel + kWhite + on)) << on;
    // The white word alone is not enough: the black one must no longer be drawn at the same spot,
    // or the two would overlap.
    auto d = t.frame();
    EXPECT_EQ(std::count(d.begin(), d.end(), kLabel + kBlack + c.off), 0)
        << "the black word stays under " << on;
  }
}

TEST(Overlay, ForegroundValuesAndEditedLayerRules) {
  Overlay t;
  t.st().effect = 1;
  t.st().canblur2 = 1;  // before any blur step the foreground shows its start value 1
  auto d = t.frame();
  EXPECT_NE(std::find(d.begin(), d.end(), kLabel + kWhite + "Blur 1%"), d.end());
  EXPECT_EQ(std::find(d.begin(), d.end(), kLabel + kBlack + "Blur"), d.end());
  // Greyscale follows the edited layer: background grey, foreground edited.
  t.st().effect = 5;
  t.st().blacknwhite1 = 1;
  // With bfaoo at 0 the background's flag no longer counts, so the label stays black, while the
  // same flag gave a white "Color" in the test above.
  t.st().bfaoo = 0;
  EXPECT_TRUE(t.wrote(kLabel + kBlack + "Greyscale"));
  t.st().effect = 4;
  // bfaoo is still 0 here, yet the background's turn makes the rotation label white.
  t.app.engine.find_as<layers::Layer>("base_picture")->turn = 1;
  t.st().rotarydegrees = -359;
  EXPECT_TRUE(t.wrote(kLabel + kWhite + "Deg. -359"));
}

// A mode with one line writes it at y 8; a mode with two writes them at y 2 and 15. The
// percentages come from the untouched start values, ih and iw are set to 50 and 25, and the last
// block repeats mode 6 for the foreground, where the second line reads "W- 25%" instead of "W
// 25%".
TEST(Overlay, StretchWordsWithTheLeftModeDifference) {
  struct Case {
    double stretchy;
    const char* first;
    const char* second;  // "" for one line
  } cases[] = {{0, "Size 100%", ""},      {1, "Width 100%", ""},       {2, "Height 100%", ""},
               {3, "Top 100%", "H- 50%"}, {4, "Right 100%", "W- 25%"}, {5, "Btm 100%", "H- 50%"},
               {6, "Left 100%", "W 25%"}};
  for (const Case& c : cases) {
    Overlay t;
    t.st().effect = 2;
    t.st().canstretch = 1;
    t.st().stretchy = c.stretchy;
    t.st().ih = 50, t.st().iw = 25;
    auto d = t.frame();
    std::string first = std::string(c.second[0] ? "216,2," : "216,8,") + kWhite + c.first;
    EXPECT_NE(std::find(d.begin(), d.end(), first), d.end()) << c.first;
    if (c.second[0]) {
      EXPECT_NE(std::find(d.begin(), d.end(), "216,15," + kWhite + c.second), d.end()) << c.second;
    }
  }
  Overlay t;
  t.st().effect = 2;
  t.st().canstretch2 = 1;
  t.st().stretched2 = 100;
  t.st().stretchy = 6;
  t.st().iw = 25;
  EXPECT_TRUE(t.wrote("216,15," + kWhite + "W- 25%"));
}

TEST(Overlay, DragPositionInTheArrowCellsAndBarsHideTheWords) {
  Overlay t;
  auto* back = t.app.engine.find_as<layers::Layer>("base_picture");
  back->x = 400.5;
  back->y = 300;
  t.st().shdg = 1;
  t.st().effect = 3;
  auto d = t.frame();
  EXPECT_NE(std::find(d.begin(), d.end(), "187,2," + kWhite + " X"), d.end());
  EXPECT_NE(std::find(d.begin(), d.end(), "185,15," + kWhite + "100.50"), d.end());  // 400.5 - origin 300
  // The y of 300 is shown as 100, so 200 is taken off, and a whole result has no decimals.
  EXPECT_NE(std::find(d.begin(), d.end(), "312,15," + kWhite + "100"), d.end());
  // A load or save bar open: the menu's box shows no words.
  t.st().saveorload = 3;
  d = t.frame();
  // shdg is still 1, so an open bar hides the drag position too. The message is evaluated only on
  // failure, when the list has a first entry.
  EXPECT_TRUE(d.empty()) << d.front();
  // Locked: nothing at all.
  t.st().saveorload = 0;
  // The bar is closed again first, so that the lock alone has to keep the frame empty.
  t.st().lock = 1;
  d = t.frame();
  EXPECT_TRUE(d.empty());
}

TEST(Overlay, SettingsRowsAndManualLabels) {
  Overlay t;
  t.st().effect = 11;
  t.st().infoman = 1;
  t.st().instruct = "a-#b-#c";
  t.st().stamp = 1;
  // With the stamp on, "- ON" and one more row are added to the text from instruct.
  EXPECT_TRUE(t.wrote("5,35,0,a-#b-#c- ON#Relitive scale"));
  t.st().effect = 9;
  t.st().infoman = 0;
  EXPECT_TRUE(t.wrote(kLabel + kBlack + "Manual"));  // drawn after all drawing
  t.st().infoman = 1;
  t.st().instruct = "manual text";
  // The manual moves with the watcher: -30 + 35 gives the 5 expected below, while the menu label
  // keeps its place.
  t.w->y = -30;
  auto d = t.frame();
  EXPECT_NE(std::find(d.begin(), d.end(), "5,5,0,manual text"), d.end());
  EXPECT_NE(std::find(d.begin(), d.end(), kLabel + kWhite + "Menu"), d.end());
}

// The palette swatch is one shared picture, so a still colorizer screen is
// recognised as unchanged and not drawn again.
TEST(Watcher, StillColorizerScreenIsNotDrawnAgain) {
  Overlay t;
  t.st().effect = 8;
  t.st().graytocol1 = 1;
  t.st().palrgb = 2;
  ASSERT_NE(t.app.engine.create("colbnw", 0, 0), nullptr);
  // Lets the new component settle on the screen; only the frame after these is judged, as
  // frame_reused() is read after it.
  t.frames(2);
  t.frames(1);
  EXPECT_TRUE(t.app.engine.renderer().frame_reused());
}

TEST(Overlay, SettingsRowMarkerStandsAtTheSelectedRow) {
  // One pixel inside each row's triangle, just right of the left edge where no
  // text reaches: the marker is there for the selected row only.
  const int row_y[4] = {42, 56, 71, 86};
  // With osys 0, setsel 0 and 2 share the first row and 1 and 3 the second, while 4 and 5 have
  // rows of their own. With osys 1, setsel 2 shows no marker at all.
  struct Case {
    double osys, setsel;
    int row;  // -1: no marker
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 0},  {0, 3, 1}, {0, 4, 2},
               {0, 5, 3}, {1, 0, 0}, {1, 2, -1}, {1, 4, 2}, {1, 5, 3}};
  constexpr render::Colour kMarker = 0x2040C0;
  for (const Case& c : cases) {
    Overlay t;
    t.st().effect = 11, t.st().infoman = 1, t.st().lock2 = 1;
    t.st().osys = c.osys, t.st().setsel = c.setsel, t.st().txtcol = kMarker;
    t.frames(1);
    // Reads all four rows in each case, so a marker left at another row fails as well as a missing
    // one.
    for (int r = 0; r < 4; ++r) {
      const render::Colour got = render::colour_from_rgba(t.app.engine.renderer().screen().get(1, row_y[r]));
      EXPECT_EQ(got, r == c.row ? kMarker : core::kRoomBackground)
          << "osys " << c.osys << " setsel " << c.setsel << " row " << r;
    }
  }
}
