#pragma once
// The relative-scale panel of the settings page: switches relative scaling
// on and off, chooses what the scale follows, and lets Up and Down adjust the
// rate, the largest and the smallest scale. Five cells in a row: target,
// rate, largest, smallest and the switch.

#include "core/app.h"
#include "engine/held_step.h"

namespace tools {

class scaler : public core::AppComponent {
 public:
  // Timer slots other components set.
  enum Timer : int {
    kGuardTimer = 0,      // arrowz back to 1
    kHighlightTimer = 1,  // the target cell's highlight ends
  };

  // The cells, also the values of shimg and relscl; the switch is never highlighted.
  static constexpr int kNoCell = 0, kTarget = 1, kRate = 2, kLargest = 3, kSmallest = 4, kSwitch = 5;

  explicit scaler(core::App& a) : AppComponent(a) {}
  void on_create() override;
  void on_step() override;
  void on_timer(int n) override;
  void on_key_held(int code) override;
  void on_pointer_held(platform::MouseButton b) override;
  void on_draw() override;
  void describe(engine::FieldList& out) override;

  // The cell under a room point, kNoCell outside the cells' row.
  int cell_at(double px, double py) const;
  // One step of the chosen value, as Up (+1) or Down (-1) does it; false when
  // the guard or the panel's state lets none be taken.
  bool step_value(int direction);

  double arrowz = 1;  // a press or a value step may act
  double shimg = 0;   // the highlighted cell, also the panel's frame

 private:
  void flip_switch();

  engine::HeldKeys m_held;  // a tap steps once; a held key repeats after a delay
};

}  // namespace tools
