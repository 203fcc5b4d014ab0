#pragma once
// The colour picker: follows the pointer, picks the colour under it and then
// marks the pen's position.
// Declared with its fields so other components reach it by type; its behaviour
// comes with the colour picker.

#include "core/app.h"

namespace tools {

class curser_obj : public core::AppComponent {
 public:
  // Timer slots other components set.
  enum Timer : int { kToggleTimer = 0 };

  explicit curser_obj(core::App& a) : AppComponent(a) {}
  void describe(engine::FieldList& out) override;

  double cursed = 1;  // Space may toggle the picker
};

}  // namespace tools
