#pragma once
// The pen nib drawn in the picked colour beside the pointer on the settings page.
// Declared with its fields so other components reach it by type; its behaviour
// comes with the colour picker.

#include "core/app.h"

namespace tools {

class filler : public core::AppComponent {
 public:
  explicit filler(core::App& a) : AppComponent(a) {}
};

}  // namespace tools
