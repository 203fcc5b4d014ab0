#pragma once
// The colour chart the picker takes colours from. Outside the settings page it
// lives while the picker picks, and at least 5 frames.

#include "core/app.h"

namespace tools {

class colorchart : public core::AppComponent {
 public:
  // Timer slots.
  enum Timer : int { kTickTimer = 0 };

  explicit colorchart(core::App& a) : AppComponent(a) {}
  void on_create() override;
  void on_step() override;
  void on_timer(int n) override;
  void describe(engine::FieldList& out) override;

  double tick = 0;  // the chart may remove itself
};

}  // namespace tools
