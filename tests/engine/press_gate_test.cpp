#include "engine/press_gate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine::Component;
using engine::Engine;
using platform::MouseButton;
using Kind = platform::InputEvent::Kind;

namespace {

// A 10 x 10 button at (0, 0) that acts while held, behind a 5-frame guard and
// the gate, as the top bar's buttons do.
class HeldButton : public Component {
 public:
  std::vector<long long> acted;  // the frames it acted in
  double canclick = 1;
  void on_create() override { sprite = std::make_shared<render::Picture>(render::Bitmap(10, 10), 1); }
  void on_timer(int n) override {
    if (n == 0) canclick = 1;
  }
  void on_pointer_held(MouseButton b) override {
    if (b != MouseButton::Left || !m_press.allows(*this) || canclick != 1) return;
    canclick = 0;
    set_timer(0, 5);
    acted.push_back(engine().frame());
    m_press.acted(*this);
  }

 private:
  engine::PressGate m_press;
};

// Runs one frame per letter: D the button goes down over the control, O it
// goes down off it, M the pointer moves onto the control, L it moves off,
// U the button comes up, '.' nothing. Returns the frames the control acted in,
// counted from 1 at the first letter.
std::vector<long long> play(const std::string& frames) {
  Engine e(64, 48);
  e.register_component("button", [] { return std::make_unique<HeldButton>(); });
  e.register_room({"room", 64, 48, 0, {{"button", 0, 0}}});
  e.start("room");
  auto* b = e.find_as<HeldButton>("button");
  const long long start = e.frame();
  for (char c : frames) {
    auto& in = e.input();
    if (c == 'D') in.queue({Kind::ButtonDown, 0, 5, 5, {}});
    if (c == 'O') in.queue({Kind::ButtonDown, 0, 30, 30, {}});
    if (c == 'M') in.queue({Kind::PointerMove, 0, 5, 5, {}});
    if (c == 'L') in.queue({Kind::PointerMove, 0, 30, 30, {}});
    if (c == 'U') in.queue({Kind::ButtonUp, 0, in.queued_pointer_x(), in.queued_pointer_y(), {}});
    e.run_frame();
  }
  std::vector<long long> out;
  for (long long f : b->acted) out.push_back(f - start);
  return out;
}

std::string held(int n) { return "D" + std::string(static_cast<std::size_t>(n - 1), '.'); }

}  // namespace

TEST(PressGate, OneActionPerClickAndARepeatDelayWhileHeld) {
  struct Case {
    const char* what;
    std::string frames;
    std::vector<long long> acted;
  } cases[] = {
      {"a 6-frame click", held(6) + "U", {1}},
      {"a 12-frame click", held(12) + "U....", {1}},
      {"held: the 31st frame at the earliest", held(30), {1}},
      {"held: then at the guard's pace", held(41), {1, 31, 36, 41}},
      {"two 2-frame clicks 6 frames apart", "D.U.....D.U", {1, 9}},
      {"a second click inside the guard acts once the guard opens", "DUD....U", {1, 6}},
      {"a press that began off the control never acts on it", "O.M" + std::string(40, '.') + "U", {}},
      {"sliding off and back on is still the same press", "D..L..M" + std::string(30, '.'), {1, 31, 36}},
  };
  for (const Case& c : cases) EXPECT_EQ(play(c.frames), c.acted) << c.what;
}

TEST(PressGate, EachPressHasItsNumberAndPlaceAndClearingKeepsThem) {
  engine::Input in;
  in.queue({Kind::ButtonDown, 0, 7, 9, {}});
  in.begin_frame();
  EXPECT_EQ(in.press_number(MouseButton::Left), 1);
  EXPECT_EQ(in.press_x(MouseButton::Left), 7);
  EXPECT_EQ(in.press_y(MouseButton::Left), 9);
  EXPECT_EQ(in.press_number(MouseButton::Right), 0);
  // A move while held changes the pointer, not where the press began.
  in.queue({Kind::PointerMove, 0, 20, 21, {}});
  in.begin_frame();
  EXPECT_EQ(in.press_x(MouseButton::Left), 7);
  // After a clear the old press does not come back under a new number.
  in.clear();
  in.queue({Kind::ButtonUp, 0, 20, 21, {}});
  in.begin_frame();
  EXPECT_EQ(in.press_number(MouseButton::Left), 1);
  in.queue({Kind::ButtonDown, 0, 3, 4, {}});
  in.begin_frame();
  EXPECT_EQ(in.press_number(MouseButton::Left), 2);
  EXPECT_EQ(in.press_x(MouseButton::Left), 3);
}
