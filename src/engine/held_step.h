#pragma once
// The rule every step taken while a key or a button is held follows: it acts
// on the first frame of a press and, while that press lasts, again only once
// kRepeatDelay frames have passed since that first action; from then on at its
// own pace (its pause, or every frame where it has none). A tap of a few frames
// thus steps once, two taps step twice, and a long hold runs at the step's pace,
// as a keyboard's repeat does.

#include <array>

#include "engine/component.h"
#include "engine/engine.h"

namespace engine {

// Frames after a press's first action before that press may act again (half a second).
inline constexpr long long kRepeatDelay = 30;

// The delay of one step: the press that acted last and the frame of its first action.
class RepeatDelay {
 public:
  // Whether press number `press` (numbered from 1) may act in frame `frame`.
  bool allows(long long press, long long frame) const {
    return press != m_press || frame - m_first >= kRepeatDelay;
  }
  // Notes that press `press` acted in frame `frame`; its first action starts the delay.
  void acted(long long press, long long frame) {
    if (press == m_press) return;
    m_press = press;
    m_first = frame;
  }

 private:
  long long m_press = 0;  // 0 before any press acted
  long long m_first = 0;
};

// The delays of a component's held keys, one per key code.
class HeldKeys {
 public:
  // Whether the held key `code` may step `owner` in this frame.
  bool allows(const Component& owner, int code) const {
    const Engine& e = owner.engine();
    return !valid(code) || m_keys[code].allows(e.input().key_press_number(code), e.frame());
  }
  // Notes that the held key `code` stepped `owner` in this frame.
  void acted(const Component& owner, int code) {
    const Engine& e = owner.engine();
    if (valid(code)) m_keys[code].acted(e.input().key_press_number(code), e.frame());
  }

 private:
  static bool valid(int code) { return code >= 0 && code < Input::kKeyCount; }
  std::array<RepeatDelay, Input::kKeyCount> m_keys{};
};

}  // namespace engine
