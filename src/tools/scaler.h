#pragma once
// The relative-scale panel of the settings page. Declared with its fields so
// the settings rows and the touch strip reach it by type; its behaviour comes
// with the panel itself.

#include "core/app.h"

namespace tools {

class scaler : public core::AppComponent {
 public:
  // Timer slots other components set.
  enum Timer : int { kGuardTimer = 0 };

  explicit scaler(core::App& a) : AppComponent(a) {}
  void describe(engine::FieldList& out) override;

  double arrowz = 1;  // a press or a value step may act
  double shimg = 0;   // the highlighted cell, also the panel's frame
};

}  // namespace tools
