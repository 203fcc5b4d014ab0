#pragma once
// The colour chart the picker takes colours from.
// Declared with its fields so other components reach it by type; its behaviour
// comes with the colour picker.

#include "core/app.h"

namespace tools {

class colorchart : public core::AppComponent {
 public:
  explicit colorchart(core::App& a) : AppComponent(a) {}
  void describe(engine::FieldList& out) override;

  double tick = 0;  // the chart may remove itself
};

}  // namespace tools
