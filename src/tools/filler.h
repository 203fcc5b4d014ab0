#pragma once
// The pen nib: a small pen drawn in the picked colour beside the picker, its
// point towards the pixel the picker reads.

#include "core/app.h"

namespace tools {

class filler : public core::AppComponent {
 public:
  explicit filler(core::App& a) : AppComponent(a) {}
  void on_create() override;
  void on_step() override;
  void on_draw() override;
};

}  // namespace tools
