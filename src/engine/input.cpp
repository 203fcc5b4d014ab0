#include "engine/input.h"

namespace engine {

using Kind = platform::InputEvent::Kind;

void Input::begin_frame() {
  for (auto& k : m_keys) k.pressed = k.released = false;
  for (auto& b : m_buttons) b.pressed = b.released = false;
  m_dropped.clear();
  m_finger_tap = 0;
  m_press_cancelled = false;
  std::vector<platform::InputEvent> events;
  events.swap(m_pending);
  m_pending.swap(m_later);
  // A key or button that goes down and up between two frames still counts as
  // held for one frame: its release, and everything after it, waits a frame.
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    bool tap = (e.kind == Kind::KeyUp && valid(e.code) && m_keys[e.code].pressed) ||
               (e.kind == Kind::ButtonUp && e.code >= 0 && e.code <= 1 && m_buttons[e.code].pressed);
    if (tap) {
      m_pending.insert(m_pending.begin(), events.begin() + static_cast<std::ptrdiff_t>(i), events.end());
      break;
    }
    apply(e);
  }
}

void Input::apply(const platform::InputEvent& e) {
  switch (e.kind) {
    case Kind::KeyDown:
      if (valid(e.code) && !m_keys[e.code].held) {
        m_keys[e.code].held = m_keys[e.code].pressed = true;
        ++m_key_presses[e.code];
      }
      break;
    case Kind::KeyUp:
      if (valid(e.code) && m_keys[e.code].held) {
        m_keys[e.code].held = false;
        m_keys[e.code].released = true;
      }
      break;
    case Kind::PointerMove:
      m_x = e.x, m_y = e.y;
      break;
    case Kind::ButtonDown:
    case Kind::ButtonUp: {
      if (e.code < 0 || e.code > 1) break;
      m_x = e.x, m_y = e.y;
      State& s = m_buttons[e.code];
      if (e.kind == Kind::ButtonDown && !s.held) {
        s.held = s.pressed = true;
        m_presses[e.code] = {m_presses[e.code].number + 1, e.x, e.y};
      }
      if (e.kind == Kind::ButtonUp && s.held) s.held = false, s.released = true;
      break;
    }
    case Kind::Text:
      m_typed += e.text;
      break;
    case Kind::Quit:
      m_quit = true;
      break;
    case Kind::Drop:
      m_dropped.push_back(e.text);
      break;
    case Kind::Tap:
      m_finger_tap = e.code;
      break;
    case Kind::CancelPress:
      // Let go, so that what waits for the release (a drag, a cell's look)
      // ends; handlers whose release acts leave it undone (press_cancelled).
      for (auto& b : m_buttons)
        if (b.held) b = {.held = false, .pressed = false, .released = true}, m_press_cancelled = true;
      break;
  }
}

void Input::clear() {
  for (auto& k : m_keys) k = {};
  for (auto& b : m_buttons) b = {};
  m_typed.clear();
}

}  // namespace engine
