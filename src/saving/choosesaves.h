#pragma once
// The save button: enters save mode, then steps the save choice (both
// layers, the background, the foreground), or the sketch's three choices.

#include "core/app.h"
#include "engine/press_gate.h"

namespace saving {

class choosesaves : public core::AppComponent {
 public:
  using AppComponent::AppComponent;

  // Timer slots: the rate guard, and the end of the just-changed look.
  enum Timer : int { kGuardTimer = 0, kChangedTimer = 1 };

  double canclick = 1;  // rate guard: one action per 5 frames
  double flc = 1;       // 0 for the 5 frames after the choice changed

  void on_create() override;
  void on_step() override;
  void on_pointer_held(platform::MouseButton b) override;
  void on_timer(int n) override;
  void describe(engine::FieldList& out) override;

 private:
  engine::PressGate m_press;  // one action per click; a held press repeats after a delay
};

}  // namespace saving
