#include "menu/pages.h"

#include <gtest/gtest.h>

#include <sstream>

#include "test_app.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto end = text.find("\r\n", start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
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
    std::size_t at = 0;
    for (const char* heading : {"1 Load back -", "2 Load Fore -", "3 Edit Back -", "4 Edit Fore -",
                                "5 SAVE -", "6 Back ON -", "7 Effects Menu -", "1 Blur -", "12 Homepage -"}) {
      at = m.find(heading, at);
      EXPECT_NE(at, std::string::npos) << heading << (touch ? " (touch)" : "");
    }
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
  t.st().effect = 11, t.st().infoman = 1, t.st().setsel = 4;
  auto key = [&t](int code) {
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyDown, code, 0, 0, {}});
    t.frames(1);
    t.app.engine.input().queue({platform::InputEvent::Kind::KeyUp, code, 0, 0, {}});
    t.frames(11);  // past the pause of Enter
  };
  const double after[][2] = {{39, 1}, {13, 0}, {13, 1}, {39, 1}, {37, 0}};
  for (const auto& [code, stamp] : after) {
    key(static_cast<int>(code));
    EXPECT_EQ(t.st().stamp, stamp) << "after key " << code;
  }
  const std::string& desk = menu::manual_text(false);
  std::string row;
  for (const auto& l : lines(desk))
    if (l.find("Row 3: the stamp effect") != std::string::npos) row = l;
  EXPECT_NE(row.find("Right switches it on, Left off, Enter on and off."), std::string::npos) << row;
}
