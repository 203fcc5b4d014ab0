/*
 * Checks the engine's frame loop: the order of its phases, timers, creation and removal in
 * mid-frame, drawing order, pointer hits, room changes, input and animation. Probe components
 * write each handler call into one log shared through the Fixture, and a test compares that log
 * with the expected sequence after running a frame. Tests queue input events before the frame that
 * should see them, and hang small functions on a probe to make it act inside a handler.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"

using engine::Component;
using engine::Engine;
using platform::InputEvent;
using platform::MouseButton;
using Kind = platform::InputEvent::Kind;

namespace {

// Records every handler call as "name:handler" in a shared log.
class Probe : public Component {
 public:
  explicit Probe(std::vector<std::string>& log) : m_log(log) {}
  // Optional actions for a single probe, run after the call is logged. They belong to the
  // instance, so another probe made under the same name starts without them.
  std::function<void(Probe&)> on_step_fn, on_timer_fn, on_create_fn, on_destroy_fn;
  void on_create() override {
    rec("create");
    if (on_create_fn) on_create_fn(*this);
  }
  void on_destroy() override {
    rec("destroy");
    if (on_destroy_fn) on_destroy_fn(*this);
  }
  void on_timer(int n) override {
    rec("timer" + std::to_string(n));
    if (on_timer_fn) on_timer_fn(*this);
  }
  void on_key_held(int c) override { rec("held" + std::to_string(c)); }
  void on_key_pressed(int c) override { rec("pressed" + std::to_string(c)); }
  void on_key_released(int c) override { rec("released" + std::to_string(c)); }
  void on_pointer_pressed(MouseButton) override { rec("ptr_pressed"); }
  void on_pointer_held(MouseButton) override { rec("ptr_held"); }
  void on_pointer_released(MouseButton) override { rec("ptr_released"); }
  void on_step() override {
    rec("step");
    if (on_step_fn) on_step_fn(*this);
  }
  void on_end_step() override { rec("end"); }
  void on_draw() override { rec("draw"); }
  void on_draw_after() override { rec("after"); }

 private:
  void rec(const std::string& what) { m_log.push_back(name() + ":" + what); }
  std::vector<std::string>& m_log;
};

struct Fixture {
  // Declared before the engine, so it is destroyed after it: the probes hold a reference to this
  // log and may still write to it while the engine goes away.
  std::vector<std::string> log;
  Engine e{64, 48};
  Fixture() {
    for (const char* n : {"a", "b", "c"})
      e.register_component(n, [this] { return std::make_unique<Probe>(log); });
    e.register_room({"room", 64, 48, 0, {}});
    e.register_room({"other", 64, 48, 0, {{"c", 0, 0}}});
    e.start("room");
  }
  Probe* make(const std::string& n, double x = 0, double y = 0) {
    // The cast is valid because every name registered here makes a Probe.
    return static_cast<Probe*>(e.create(n, x, y));
  }
  std::vector<std::string> frame() {
    // Cleared first, so the result holds this frame's calls only. The "create" entries written by
    // make() between frames are dropped.
    log.clear();
    e.run_frame();
    return log;
  }
};

render::PictureHandle square(int w, int h) {
  // One image and no pixels set: the pointer test relies on the picture's size alone.
  return std::make_shared<render::Picture>(render::Bitmap(w, h), 1);
}

}  // namespace

TEST(Engine, FrameRunsPhasesInOrder) {
  Fixture f;
  Probe* a = f.make("a");
  a->set_timer(3, 1);
  f.e.input().queue({Kind::KeyDown, keys::kUp, 0, 0, {}});
  auto log = f.frame();
  // A key that goes down counts as held in the same frame, and the held handler runs before the
  // pressed one.
  std::vector<std::string> want = {"a:timer3", "a:held38", "a:pressed38", "a:step",
                                   "a:end",    "a:draw",   "a:after"};
  EXPECT_EQ(log, want);
  f.e.input().queue({Kind::KeyUp, keys::kUp, 0, 0, {}});
  EXPECT_EQ(f.frame(), (std::vector<std::string>{"a:released38", "a:step", "a:end", "a:draw", "a:after"}));
}

TEST(Engine, TimerSetToNFiresAtStartOfNthFrameAfter) {
  Fixture f;
  Probe* a = f.make("a");
  f.frame();           // frame 1
  a->set_timer(0, 3);  // set between frames: counts from the last frame
  EXPECT_EQ(a->timer(0), 3);
  // Two quiet frames read 2 and then 1; the third fires the timer first of all and leaves it at
  // -1.
  for (int i = 1; i <= 2; ++i) {
    auto log = f.frame();
    EXPECT_EQ(log.front(), "a:step") << "fired early in frame " << i;
    EXPECT_EQ(a->timer(0), 3 - i);
  }
  EXPECT_EQ(f.frame().front(), "a:timer0");
  EXPECT_EQ(a->timer(0), -1);

  // Set inside a handler of frame F: fires at the start of frame F + n, also
  // when set from a timer handler (re-arming).
  int fired_in = 0;
  a->on_timer_fn = [&](Probe& p) {
    fired_in = static_cast<int>(f.e.frame());
    // Setting the timer again from its own handler counts from the frame being run, so the firings
    // come at start + 2 and start + 4. The limit of 20 lies beyond the frames run here.
    if (fired_in < 20) p.set_timer(0, 2);
  };
  a->set_timer(0, 2);
  long long start = f.e.frame();
  f.frame();
  f.frame();
  EXPECT_EQ(fired_in, start + 2);
  f.frame();
  f.frame();
  EXPECT_EQ(fired_in, start + 4);
  a->set_timer(0, 0);  // 0 unsets
  EXPECT_EQ(a->timer(0), -1);
}

TEST(Engine, CreatedComponentRunsCreationAtOnceAndJoinsNextPhase) {
  Fixture f;
  Probe* a = f.make("a");
  a->on_step_fn = [&](Probe&) {
    // The step handler runs in every frame, so without this check each further frame would add
    // another b.
    if (!f.e.exists("b")) f.make("b");
  };
  auto log = f.frame();
  // b is created during a's step: its creation handler runs at once, it
  // misses the rest of the step phase and takes part from end-of-frame on.
  std::vector<std::string> want = {"a:step", "b:create", "a:end",   "b:end",
                                   "a:draw", "b:draw",   "a:after", "b:after"};
  EXPECT_EQ(log, want);
}

TEST(Engine, RemovedComponentRunsRemovalAtOnceAndTakesNoFurtherPart) {
  Fixture f;
  Probe* a = f.make("a");
  Probe* b = f.make("b");
  // a was created first and steps first, so b is gone before its own turn: the log has its
  // "destroy" but no "b:step".
  a->on_step_fn = [&](Probe&) { f.e.destroy(b); };
  auto log = f.frame();
  std::vector<std::string> want = {"a:step", "b:destroy", "a:end", "a:draw", "a:after"};
  EXPECT_EQ(log, want);
  EXPECT_FALSE(f.e.exists("b"));
}

TEST(Engine, RemovingAllLeavesASuccessorMadeByARemovalHandler) {
  Fixture f;
  Probe* first = f.make("a");
  Probe* second = nullptr;
  // The successor has the same name as those being removed. destroy_all must therefore take only
  // the components that were there when it was called, or it would remove this one too.
  first->on_destroy_fn = [&](Probe&) { second = f.make("a", 0, 15); };
  f.e.destroy_all("a");
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first->alive());
  EXPECT_TRUE(second->alive());
  EXPECT_EQ(f.e.find("a"), second);
}

TEST(Engine, DrawOrderByDepthThenCreation) {
  Fixture f;
  Probe* a = f.make("a");
  Probe* b = f.make("b");
  Probe* c = f.make("c");
  a->depth = 0;
  b->depth = 10;  // further back: drawn first
  c->depth = 0;   // same depth as a, created later: drawn after (on top)
  std::vector<std::string> draws;
  for (auto& s : f.frame())
    if (s.ends_with(":draw")) draws.push_back(s);
  EXPECT_EQ(draws, (std::vector<std::string>{"b:draw", "a:draw", "c:draw"}));
  b->visible = false;
  draws.clear();
  for (auto& s : f.frame())
    if (s.ends_with(":draw")) draws.push_back(s);
  EXPECT_EQ(draws, (std::vector<std::string>{"a:draw", "c:draw"}));
  // Marked to lie behind its ties, a later component draws before the others of its depth.
  Probe* d = f.make("b");
  // The same depth as a and c. As the latest of the three it would draw last without the mark; the
  // first b is hidden, so the only "b:draw" comes from this one.
  d->depth = 0;
  d->behind_ties = true;
  draws.clear();
  for (auto& s : f.frame())
    if (s.ends_with(":draw")) draws.push_back(s);
  EXPECT_EQ(draws, (std::vector<std::string>{"b:draw", "a:draw", "c:draw"}));  // b is the later, tied one
}

TEST(Engine, PointerHandlersFireOnlyOverThePicture) {
  Fixture f;
  Probe* a = f.make("a", 10, 10);
  a->sprite = square(20, 10);  // covers x 10..29, y 10..19
  struct Case {
    int x, y;
    bool over;
  } cases[] = {{10, 10, true}, {29, 19, true}, {30, 15, false}, {15, 20, false}, {9, 12, false}};
  for (const Case& c : cases) {
    // The button event carries the position itself, so no separate move is needed. The right and
    // lower edges are outside: 10 + 20 = 30 no longer hits.
    f.e.input().queue({Kind::ButtonDown, 0, c.x, c.y, {}});
    auto log = f.frame();
    bool pressed = std::find(log.begin(), log.end(), "a:ptr_pressed") != log.end();
    bool held = std::find(log.begin(), log.end(), "a:ptr_held") != log.end();
    EXPECT_EQ(pressed, c.over) << c.x << "," << c.y;
    EXPECT_EQ(held, c.over) << c.x << "," << c.y;
    // The button has to go up before the next case, or its ButtonDown would not be a new press.
    f.e.input().queue({Kind::ButtonUp, 0, c.x, c.y, {}});
    log = f.frame();
    EXPECT_EQ(std::find(log.begin(), log.end(), "a:ptr_released") != log.end(), c.over);
  }
  // Without a picture nothing is under the pointer.
  Probe* b = f.make("b", 0, 0);
  // The click lands exactly on b's position and away from a, so only the lack of a picture keeps b
  // from being hit.
  f.e.input().queue({Kind::ButtonDown, 0, 0, 0, {}});
  auto log = f.frame();
  EXPECT_EQ(std::find(log.begin(), log.end(), "b:ptr_pressed"), log.end());
  (void)b;
}

TEST(Engine, RoomSwitchRemovesComponentsAndStartsNextAtFrameEnd) {
  Fixture f;
  f.make("a");
  // This only asks for the change. The running frame finishes its phases first, which is why the
  // removal and the creation are the last two entries of the log.
  f.e.goto_room("other");
  auto log = f.frame();
  std::vector<std::string> tail(log.end() - 2, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"a:destroy", "c:create"}));
  EXPECT_EQ(f.e.room(), "other");
  EXPECT_FALSE(f.e.exists("a"));
  EXPECT_TRUE(f.e.exists("c"));
}

TEST(Engine, InputEdgesAndClear) {
  Fixture f;
  engine::Input& in = f.e.input();
  in.queue({Kind::KeyDown, 65, 0, 0, {}});
  in.queue({Kind::Text, 0, 0, 0, "a1"});
  f.frame();
  EXPECT_TRUE(in.key_pressed(65));
  EXPECT_TRUE(in.key_held(65));
  EXPECT_EQ(in.typed_text(), "a1");
  f.frame();
  EXPECT_FALSE(in.key_pressed(65));
  EXPECT_TRUE(in.key_held(65));
  in.clear();
  EXPECT_FALSE(in.key_held(65));
  EXPECT_EQ(in.typed_text(), "");
  // The key is still physically down: it stays up until it goes down again.
  f.frame();
  EXPECT_FALSE(in.key_held(65));
  // A tap between two frames is held for one frame and released in the next,
  // with what came after it; so is a quick click.
  in.queue({Kind::KeyUp, 65, 0, 0, {}});
  in.queue({Kind::KeyDown, 66, 0, 0, {}});
  in.queue({Kind::KeyUp, 66, 0, 0, {}});
  in.queue({Kind::ButtonDown, 0, 5, 6, {}});
  in.queue({Kind::ButtonUp, 0, 5, 6, {}});
  // Key 66 goes down in this frame, so its release must wait for the next one, and the events
  // queued behind it wait too. The button then goes down together with that release, and its own
  // release waits one frame more. Order is kept and no tap is lost.
  f.frame();
  EXPECT_TRUE(in.key_pressed(66));
  EXPECT_TRUE(in.key_held(66));
  EXPECT_FALSE(in.key_released(66));
  EXPECT_FALSE(in.button_pressed(MouseButton::Left));
  f.frame();
  EXPECT_TRUE(in.key_released(66));
  EXPECT_FALSE(in.key_held(66));
  EXPECT_TRUE(in.button_pressed(MouseButton::Left));
  EXPECT_TRUE(in.button_held(MouseButton::Left));
  f.frame();
  EXPECT_TRUE(in.button_released(MouseButton::Left));
  EXPECT_EQ(in.pointer_x(), 5);
}

TEST(Engine, AnimationAdvancesAndWraps) {
  Fixture f;
  Probe* a = f.make("a");
  a->sprite = std::make_shared<render::Picture>(render::Bitmap(40, 10), 4);
  // The picture has four images, so the index runs 1.5, 3.0, then 4.5 - 4 = 0.5. The fraction is
  // kept when it wraps.
  a->image_speed = 1.5;
  f.frame();
  EXPECT_DOUBLE_EQ(a->image_index, 1.5);
  f.frame();
  f.frame();
  EXPECT_DOUBLE_EQ(a->image_index, 0.5);  // 4.5 wraps to 0.5
}
