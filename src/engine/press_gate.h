#pragma once
// One action per click for a control that acts on every frame the left button
// is held over it. The control's own guard (a few frames) sets how fast a held
// press repeats; a human click lasts longer than that, so without a hold-off a
// click would act and then act again, undoing itself, before the button comes
// up. The gate lets a press act at once and then holds it back for a repeat
// delay (held_step.h), as a keyboard does; after the delay the guard's own
// pace applies.
//
// Only a press that went down over the control counts: one that began
// elsewhere and slides onto it (a drag that overshoots into the top bar) does
// nothing there.

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/held_step.h"

namespace engine {

class PressGate {
 public:
  // Whether `control` may act in this frame of the held left button.
  bool allows(const Component& control) const {
    const Input& in = control.engine().input();
    if (!control.covers(in.press_x(kButton), in.press_y(kButton))) return false;
    return m_delay.allows(in.press_number(kButton), control.engine().frame());
  }

  // Notes that `control` acted in this frame; a press's first action starts the delay.
  void acted(const Component& control) {
    m_delay.acted(control.engine().input().press_number(kButton), control.engine().frame());
  }

 private:
  static constexpr platform::MouseButton kButton = platform::MouseButton::Left;
  RepeatDelay m_delay;
};

}  // namespace engine
