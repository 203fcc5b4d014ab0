/*
 * Checks the help texts that the menu functions return and how the running program shows them. One
 * group of tests takes the manual, about and settings texts as plain strings, splits them with
 * lines() and compares them with rules or with fixed wording, for the desktop and the touch
 * variant. The other group starts a work room, sets fields of the shared state directly instead of
 * clicking through the menu, queues key events and reads the state back after some frames. An
 * event has to be followed by a frame before its effect can be checked.
 */
#include "menu/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "test_app.h"

namespace {

// Splits at each carriage return and line feed pair, so the result has one entry more than the
// text has pairs: "a\r\nb" gives "a" and "b", and an empty text gives one empty line. The tests
// can therefore take front() and back() without checking first. A lone line feed stays inside its
// line, where a test can find it.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto end = text.find("\r\n", start);
    // The length is spelled out for the last piece, because end - start would be meaningless when
    // no further break was found.
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    // Steps over both characters of the break; a step of one would leave a line feed at the start
    // of the next line.
    start = end + 2;
  }
}

}  // namespace

TEST(Pages, ManualFormForBothVariants) {
  for (bool touch : {false, true}) {
    const std::string& m = menu::manual_text(touch);
    auto ls = lines(m);
    EXPECT_GT(m.size(), 3000u);
    EXPECT_GT(ls.size(), 50u);
    for (const auto& l : ls) {
      EXPECT_LE(l.size(), 115u) << l;
      EXPECT_EQ(l.find('\n'), std::string::npos) << "a bare line feed: " << l;
      // A "#" would break the line when drawn; a visible one is written "\#".
      for (std::size_t i = l.find('#'); i != std::string::npos; i = l.find('#', i + 1))
        EXPECT_TRUE(i > 0 && l[i - 1] == '\\') << l;
    }
    // Each search starts where the last heading was found, so the headings have to come in this
    // order. Once one is missing, at is npos and the later searches fail as well; the first
    // failure reported is the one to look at.
    std::size_t at = 0;
    for (const char* heading : {"1 Load back -", "2 Load Fore -", "3 Edit Back -", "4 Edit Fore -",
                                "5 SAVE -", "6 Back ON -", "7 Effects Menu -", "1 Blur -", "12 Homepage -"}) {
      at = m.find(heading, at);
      EXPECT_NE(at, std::string::npos) << heading << (touch ? " (touch)" : "");
    }
    // Comparing with touch checks both ways at once: the touch manual must have the word in its
    // first line, and the desktop manual must not. The next check does the same in reverse for the
    // whole text.
    EXPECT_EQ(ls.front().find("stylus") != std::string::npos, touch);
    EXPECT_EQ(m.find("number box") != std::string::npos, !touch);
  }
}

TEST(Pages, AboutHasNineLinesNamingTheMaker) {
  for (bool touch : {false, true}) {
    auto ls = lines(menu::about_text(touch));
    EXPECT_EQ(ls.size(), 9u);
    EXPECT_NE(menu::about_text(touch).find("Kestrel Loft"), std::string::npos);
  }
}

TEST(Pages, TheManualWordsTheControlsAsTheyBehave) {
  // Touch has no buttons to hold and no pointer to click with.
  const std::string& touch = menu::manual_text(true);
  for (const char* word : {"left button", "right button", "click", "mouse"})
    EXPECT_EQ(touch.find(word), std::string::npos) << word;

  // The stamp row of the settings page: Right switches it on, Left off, Enter flips it.
  testing_app::TestApp t;
  t.start_work_room();
  // Puts the program straight on the settings page with the stamp row selected, so the keys below
  // reach that row without any steps through the menu.
  t.st().effect = 11, t.st().infoman = 1, t.st().setsel = 4;
  // One full key press: down for a frame, then released. Without the wait at the end, a second
  // Enter could fall into the pause after the first and be lost.
  auto key = [&t](int code) {
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, code, 0, 0, {}});
    t.frames(1);
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyUp, code, 0, 0, {}});
    t.frames(11);  // past the pause of Enter
  };
  // Pairs of a key and the stamp value expected after it, run in order on the same app, so each
  // starts from the result of the one before. The fourth pair presses Right while the stamp is
  // already 1 and expects 1 again, which tells switching on from flipping. The codes are stored as
  // double beside the values and cast back for the call.
  const double after[][2] = {
      {keys::kRight, 1}, {keys::kEnter, 0}, {keys::kEnter, 1}, {keys::kRight, 1}, {keys::kLeft, 0}};
  for (const auto& [code, stamp] : after) {
    key(static_cast<int>(code));
    EXPECT_EQ(t.st().stamp, stamp) << "after key " << code;
  }
  const std::string& desk = menu::manual_text(false);
  // Stays empty if the manual has no such row, and the last check then fails too.
  std::string row;
  for (const auto& l : lines(desk))
    if (l.find("Row 3: the stamp effect") != std::string::npos) row = l;
  EXPECT_NE(row.find("Right switches it on, Left off, Enter on and off."), std::string::npos) << row;
}

TEST(Pages, ManualOpensAndClosesWithItsOwnLinesAndHeadsEachItemAsTheMenuNamesIt) {
  struct Case {
    bool touch;
    std::vector<std::string> first;  // the opening lines
    const char* last;
    const char* sketch;  // the sketch item's words in the menu
  } cases[] = {
      {false,
       {"Buttons on the top bar, from the left:", "1 Load back -"},
       "Backspace ends the program. Numbers are typed at item 0 and on the settings page.",
       "Drawing"},
      {true,
       {"For precise control a stylus is recommended.",
        "Buttons on the top bar, from the left:", "1 Load back -"},
       "Saved pictures go to the folder named on the settings page, under the name you type.",
       "Sketch"},
  };
  for (const Case& c : cases) {
    const std::string& m = menu::manual_text(c.touch);
    const auto ls = lines(m);
    const std::string what = c.touch ? " (touch)" : " (desktop)";
    // Stops the test when the text is too short, since the loop below indexes ls by the number of
    // opening lines.
    ASSERT_GT(ls.size(), c.first.size());
    for (std::size_t k = 0; k < c.first.size(); ++k) EXPECT_EQ(ls[k], c.first[k]) << k << what;
    EXPECT_EQ(ls.back(), c.last) << what;
    // Every line break is a carriage return and a line feed, and no line ends in a blank
    // left over from wrapping by hand.
    EXPECT_EQ(std::count(m.begin(), m.end(), '\r'), std::count(m.begin(), m.end(), '\n')) << what;
    // Equal counts alone would accept the two characters in the wrong order. "a\n\rb" has one of
    // each, but lines() does not split it, so 1 + 1 differs from its size of 1.
    EXPECT_EQ(std::count(m.begin(), m.end(), '\n') + 1, static_cast<long>(ls.size())) << what;
    for (const auto& l : ls) EXPECT_TRUE(l.empty() || l.back() != ' ') << '"' << l << '"' << what;
    // The headings stand on lines of their own, in order: the buttons, the load bar's
    // four choices under the first button, then the items under the words the menu
    // shows for them.
    std::vector<std::string> headings = {"1 Load back -",
                                         "   1. Animated strip",
                                         "   2. Standard picture",
                                         "   3. Full picture / transparent",
                                         "   4. Set sub-image count",
                                         "2 Load Fore -",
                                         "3 Edit Back -",
                                         "4 Edit Fore -",
                                         "5 SAVE -",
                                         "6 Back ON -",
                                         "7 Effects Menu -",
                                         "1 Blur -",
                                         "2 Stretch -",
                                         "3 Alpha -",
                                         "4 Rotate -",
                                         "5 Greyscale -",
                                         "6 Hue shift -",
                                         std::string("7 ") + c.sketch + " -",
                                         "8 B&W~Color -",
                                         "9 Manual -",
                                         "10 About -",
                                         "11 Settings -",
                                         "12 Homepage -"};
    // The search moves only forward from the last heading found. That keeps "1 Blur -" from being
    // looked for among the top bar's buttons and makes the order part of the check.
    auto at = ls.begin();
    for (const std::string& h : headings) {
      // rfind with position 0 matches only at the start of a line, so the same words in running
      // text do not count.
      at = std::find_if(at, ls.end(), [&](const std::string& l) { return l.rfind(h, 0) == 0; });
      // Has to end the test here, because the next check reads through at and must not do so at
      // the end of the list.
      ASSERT_TRUE(at != ls.end()) << '"' << h << '"' << what;
      // The load bar's four choices do not end in a dash and may have more text after them; the
      // other headings must be the whole line.
      if (h.back() == '-') {
        EXPECT_EQ(*at, h) << what;  // a heading line holds nothing else
      }
    }
  }
}

// Compares whole vectors, so a line added, dropped or moved fails as well as a changed word.
TEST(Pages, AboutReadsLineForLine) {
  const std::vector<std::string> desktop = {
      "Pictavine is brought to you by Kestrel Loft.",
      "Thanks to the members of our user community who tested early versions and sent their pictures.",
      "Thank you for using Pictavine: we hope it brings your pictures together.",
      "Terms of use: the software itself may not be sold.",
      "Creations made with it are yours to use freely, in any way you like.",
      "Pictavine is obtainable free of charge from the Kestrel Loft homepage.",
      "It comes as it is, without warranty of any kind.",
      "Contact: hello@kestrel-loft.example",
      "Kestrel Loft",
  };
  // The touch variant also thanks the authors of the platform services it uses.
  std::vector<std::string> touch = desktop;
  // Only the second line differs between the variants; the other eight are shared through the
  // copy.
  touch[1] =
      "Thanks to our user community who tested early versions, and to the authors of the platform services "
      "used.";
  EXPECT_EQ(lines(menu::about_text(false)), desktop);
  EXPECT_EQ(lines(menu::about_text(true)), touch);
}

// The "#" marks stand between the rows, and the last row ends without a dash: the overlay adds its
// own "- ON" after it while the stamp is on.
TEST(Pages, SettingsRowsReadAsTheSystemWordsThem) {
  EXPECT_EQ(
      menu::settings_rows_text(false),
      "Set draw screen window box size-#Set background color, move cursor and press enter-#Stamp effect "
      "when dragging picture");
  EXPECT_EQ(menu::settings_rows_text(true),
            "Name folder to save to-#Background color-#Stamp effect when dragging picture");
}

// F1 opens the manual from wherever the user is, leaving the item as a step of
// the arrows would; with the manual open, or while a save captures the screen, it does nothing.
TEST(Pages, F1OpensTheManualFromAnyItem) {
  // A starting state and whether F1 may open the manual from it. The before function sets the
  // fields and creates the components that the state needs, and each case runs in an app of its
  // own, so nothing carries over to the next.
  struct Case {
    const char* what;
    std::function<void(testing_app::TestApp&)> before;
    bool opens;
  } cases[] = {
      {"item 0", [](testing_app::TestApp&) {}, true},
      {"alpha on", [](testing_app::TestApp& t) { t.st().effect = 3, t.st().canalpha = 1; }, true},
      {"number entry",
       [](testing_app::TestApp& t) {
         // The flag and the component go together, as they do while item 0's entry is open. F1 has
         // to clear the one and remove the other.
         t.st().selecteffect = 1;
         t.app.engine.create("nummon", 184, 0);
       },
       true},
      {"settings page",
       [](testing_app::TestApp& t) {
         t.st().effect = 11, t.st().infoman = 1, t.st().lock2 = 1;
         t.app.engine.create("nummon", 0, 0);
       },
       true},
      {"load bar",
       [](testing_app::TestApp& t) {
         t.st().saveorload = 2;
         t.app.engine.create("camera", 0, 32);
       },
       true},
      {"manual closed", [](testing_app::TestApp& t) { t.st().effect = 9; }, true},
      {"saving", [](testing_app::TestApp& t) { t.st().lock = 1; }, false},
  };
  for (const Case& c : cases) {
    testing_app::TestApp t;
    t.start_work_room();
    c.before(t);
    t.frames(1);
    // Read after the frame above, so a change made by the starting state itself is not blamed on
    // F1.
    const double effect_before = t.st().effect;
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, keys::kF1, 0, 0, {}});
    // The key stays down over several frames and must still count as one opening, not act again in
    // each frame.
    t.frames(6);  // held about a tenth of a second
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyUp, keys::kF1, 0, 0, {}});
    t.frames(1);
    if (!c.opens) {
      EXPECT_EQ(t.st().effect, effect_before) << c.what;
      EXPECT_EQ(t.st().infoman, 0) << c.what;
      continue;
    }
    // From here each case must end in the same state, whatever it started from: the page is open
    // with its text loaded, and the alpha switch, load bar and number entry are all off.
    EXPECT_EQ(t.st().effect, 9) << c.what;
    EXPECT_EQ(t.st().infoman, 1) << c.what;
    EXPECT_EQ(t.st().lock2, 1) << c.what;
    EXPECT_EQ(t.st().instruct, menu::manual_text(false)) << c.what;
    EXPECT_EQ(t.st().canalpha, 0) << c.what;
    EXPECT_EQ(t.st().saveorload, 0) << c.what;
    EXPECT_EQ(t.st().selecteffect, 0) << c.what;
    for (const char* gone : {"nummon", "camera"})
      EXPECT_FALSE(t.app.engine.exists(gone)) << c.what << " " << gone;
    t.frames(5);
    EXPECT_EQ(t.find("menuselect")->image_index, 2) << c.what << ": the menu shows the page as open";
    // A second F1 leaves it open; the middle box closes it as always.
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, keys::kF1, 0, 0, {}});
    t.frames(1);
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyUp, keys::kF1, 0, 0, {}});
    t.frames(6);
    EXPECT_EQ(t.st().infoman, 1) << c.what;
    // x is 184 + 80 = 264, inside the middle box of the menu that stands at 184.
    t.mouse(184 + 80, 16);
    t.button(true);
    t.frames(1);
    t.button(false);
    t.frames(1);
    // Opening sets infoman and lock2 together, so closing has to clear both.
    EXPECT_EQ(t.st().infoman, 0) << c.what;
    EXPECT_EQ(t.st().lock2, 0) << c.what;
  }
}
