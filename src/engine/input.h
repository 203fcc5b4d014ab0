#pragma once
// Input as the frame sees it. Backends and scripts queue raw events; at each
// frame boundary the engine applies them and derives pressed, held and
// released from the current and the previous state.

#include <array>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace engine {

class Input {
 public:
  static constexpr int kKeyCount = 256;

  // ---- Feeding (backends, scripts) ----
  // Queues a raw event for the next frame.
  void queue(const platform::InputEvent& e) {
    note_position(e);
    m_pending.push_back(e);
  }
  // Queues a raw event for the frame after the next one.
  void queue_later(const platform::InputEvent& e) {
    note_position(e);
    m_later.push_back(e);
  }
  // Where the pointer will be once the queued events are applied.
  int queued_pointer_x() const { return m_qx; }
  int queued_pointer_y() const { return m_qy; }
  // Applies the queued events: called once at the start of each frame.
  void begin_frame();

  // ---- Reading (components) ----
  bool key_held(int code) const { return valid(code) && m_keys[code].held; }
  bool key_pressed(int code) const { return valid(code) && m_keys[code].pressed; }
  bool key_released(int code) const { return valid(code) && m_keys[code].released; }
  bool button_held(platform::MouseButton b) const { return m_buttons[idx(b)].held; }
  bool button_pressed(platform::MouseButton b) const { return m_buttons[idx(b)].pressed; }
  bool button_released(platform::MouseButton b) const { return m_buttons[idx(b)].released; }
  int pointer_x() const { return m_x; }
  int pointer_y() const { return m_y; }
  // Presses of a key so far: each press has its own number, from 1 (0 before the first).
  long long key_press_number(int code) const { return valid(code) ? m_key_presses[code] : 0; }
  // Presses of a button so far: each press has its own number, from 1.
  long long press_number(platform::MouseButton b) const { return m_presses[idx(b)].number; }
  // Where the pointer was when the button last went down.
  int press_x(platform::MouseButton b) const { return m_presses[idx(b)].x; }
  int press_y(platform::MouseButton b) const { return m_presses[idx(b)].y; }
  // The characters typed since the buffer was last cleared.
  const std::string& typed_text() const { return m_typed; }
  // Fingers of a tap of several fingers at once seen by this frame (touch), 0 for none.
  int finger_tap() const { return m_finger_tap; }
  // True in the frame a press still down was taken back (touch: a second finger
  // landed): its button is released, and a release that would act must not.
  bool press_cancelled() const { return m_press_cancelled; }
  // The files dropped on the window for this frame, in the order they came.
  const std::vector<std::string>& dropped_files() const { return m_dropped; }
  // Empties the typed-text buffer alone; keys and buttons stay as they are.
  void clear_typed_text() { m_typed.clear(); }
  // Clears all pending input: held keys and buttons count as up until they go
  // down again, this frame's presses and releases are gone, the typed text too.
  void clear();
  // True once a window close was seen.
  bool quit_requested() const { return m_quit; }

 private:
  struct State {
    bool held = false, pressed = false, released = false;
  };
  // Kept apart from State: clearing the input must not give an old press a new number.
  struct Press {
    long long number = 0;
    int x = 0, y = 0;
  };
  static bool valid(int code) { return code >= 0 && code < kKeyCount; }
  static int idx(platform::MouseButton b) { return b == platform::MouseButton::Left ? 0 : 1; }
  void apply(const platform::InputEvent& e);
  void note_position(const platform::InputEvent& e) {
    using K = platform::InputEvent::Kind;
    if (e.kind == K::PointerMove || e.kind == K::ButtonDown || e.kind == K::ButtonUp) m_qx = e.x, m_qy = e.y;
  }

  std::array<State, kKeyCount> m_keys{};
  std::array<long long, kKeyCount> m_key_presses{};  // kept apart from State, as for the buttons
  std::array<State, 2> m_buttons{};
  std::array<Press, 2> m_presses{};
  int m_x = 0, m_y = 0;
  int m_qx = 0, m_qy = 0;
  std::string m_typed;
  std::vector<std::string> m_dropped;
  int m_finger_tap = 0;
  bool m_press_cancelled = false;
  bool m_quit = false;
  std::vector<platform::InputEvent> m_pending, m_later;
};

}  // namespace engine
