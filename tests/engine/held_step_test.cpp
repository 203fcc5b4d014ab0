#include "engine/held_step.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine::Component;
using engine::Engine;
using Kind = platform::InputEvent::Kind;

namespace {

constexpr int kUp = 38, kDown = 40;

// Steps while Up or Down is held, behind a pause of `pace` frames (0: none)
// and the repeat delay, as the program's held steps do.
class Stepper : public Component {
 public:
  int pace = 0;
  bool blocked = false;            // the step's own condition fails: nothing acts
  std::vector<std::string> steps;  // "frame:key" of each step
  double may_step = 1;             // the pause flag
  void on_timer(int n) override {
    if (n == 0) may_step = 1;
  }
  void on_key_held(int code) override {
    if (code != kUp && code != kDown) return;
    if (!m_held.allows(*this, code) || blocked || may_step != 1) return;
    if (pace > 0) may_step = 0, set_timer(0, pace);
    steps.push_back(std::to_string(engine().frame() - start) + (code == kUp ? ":U" : ":D"));
    m_held.acted(*this, code);
  }
  long long start = 0;

 private:
  engine::HeldKeys m_held;
};

// Runs one frame per letter: U and D put Up or Down down, u and d let it up,
// '.' nothing. Returns the steps taken, with frames counted from 1 at the first letter.
std::vector<std::string> play(const std::string& frames, int pace, const std::string& blocked_at = "") {
  Engine e(64, 48);
  e.register_component("stepper", [] { return std::make_unique<Stepper>(); });
  e.register_room({"room", 64, 48, 0, {{"stepper", 0, 0}}});
  e.start("room");
  auto* s = e.find_as<Stepper>("stepper");
  s->pace = pace;
  s->start = e.frame();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const char c = frames[i];
    auto& in = e.input();
    if (c == 'U' || c == 'D') in.queue({Kind::KeyDown, c == 'U' ? kUp : kDown, 0, 0, {}});
    if (c == 'u' || c == 'd') in.queue({Kind::KeyUp, c == 'u' ? kUp : kDown, 0, 0, {}});
    s->blocked = i < blocked_at.size() && blocked_at[i] == 'x';
    e.run_frame();
  }
  return s->steps;
}

// A key that goes down and stays held for n frames in all.
std::string held(int n, char key = 'U') { return key + std::string(static_cast<std::size_t>(n - 1), '.'); }

}  // namespace

TEST(HeldSteps, ATapStepsOnceAndAHoldRepeatsAfterTheDelayAtItsPace) {
  // clang-format off
  struct Case {
    const char* what;
    std::string frames;
    int pace;
    std::vector<std::string> steps;
  } cases[] = {
      {"an 8-frame tap, no pause",                   held(8) + "u", 0, {"1:U"}},
      {"an 8-frame tap, a 2-frame pause",            held(8) + "u", 2, {"1:U"}},
      {"held 30 frames: still one",                  held(30),      2, {"1:U"}},
      {"held 35, no pause: every frame from the 31st", held(35),    0, {"1:U", "31:U", "32:U", "33:U", "34:U", "35:U"}},
      {"held 40, a 2-frame pause",                   held(40),      2, {"1:U", "31:U", "33:U", "35:U", "37:U", "39:U"}},
      {"held 40, a 5-frame pause",                   held(40),      5, {"1:U", "31:U", "36:U"}},
      {"held 40, a 10-frame pause",                  held(40),     10, {"1:U", "31:U"}},
      {"two 3-frame taps 3 frames apart",            "U..u..U..u",  2, {"1:U", "7:U"}},
      {"two 3-frame taps inside a 10-frame pause: the pause holds the second",
                                                     "U..u..U..u", 10, {"1:U"}},
      {"each key has its own press",                 "U..D",        2, {"1:U", "4:D"}},
      {"a tap, then a hold: the hold's own delay counts",
                                                     "Uu" + held(32), 2, {"1:U", "3:U", "33:U"}},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(play(c.frames, c.pace), c.steps) << c.what;
}

// The delay runs from a press's first step, not from its first frame: a press
// that could not step at first (its condition failed) steps as soon as it can.
TEST(HeldSteps, TheDelayStartsAtThePressesFirstStep) {
  EXPECT_EQ(play(held(40), 2, "xxxxx"), (std::vector<std::string>{"6:U", "36:U", "38:U", "40:U"}));
}

TEST(HeldSteps, EachKeyPressHasItsNumberAndClearingKeepsThem) {
  engine::Input in;
  EXPECT_EQ(in.key_press_number(kUp), 0);
  in.queue({Kind::KeyDown, kUp, 0, 0, {}});
  in.begin_frame();
  EXPECT_EQ(in.key_press_number(kUp), 1);
  EXPECT_EQ(in.key_press_number(kDown), 0);
  // A second down while held is no new press.
  in.queue({Kind::KeyDown, kUp, 0, 0, {}});
  in.begin_frame();
  EXPECT_EQ(in.key_press_number(kUp), 1);
  // After a clear the next press gets a new number, never an old one again.
  in.clear();
  in.queue({Kind::KeyDown, kUp, 0, 0, {}});
  in.begin_frame();
  EXPECT_EQ(in.key_press_number(kUp), 2);
  EXPECT_EQ(in.key_press_number(-1), 0);
  EXPECT_EQ(in.key_press_number(engine::Input::kKeyCount), 0);
}
