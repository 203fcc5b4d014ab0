#pragma once
// The touch control strip. Declared with its fields so the overlay creates and
// reaches it by type; its behaviour comes with the touch strip itself.

#include <string>

#include "core/app.h"

namespace saving {

class dctrl : public core::AppComponent {
 public:
  explicit dctrl(core::App& a) : AppComponent(a) {}
  void describe(engine::FieldList& out) override;

  double adj = 1;    // the strip's adjustments may act
  std::string fldr;  // the picture name typed last
};

}  // namespace saving
