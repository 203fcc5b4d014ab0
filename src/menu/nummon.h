#pragma once
// The number entry: collects a number typed on the keyboard, either the effect
// to jump to (at item 0) or the sketch window's width and height (settings
// page). It draws nothing; its prompt and digits go to `didgomiter`, which the
// overlay shows. The number is applied when the entry is removed.

#include "core/app.h"

namespace menu {

class nummon : public core::AppComponent {
 public:
  using AppComponent::AppComponent;

  double chex = 0;  // 0 until some key has been held, then 1

  void on_create() override;
  void on_destroy() override;
  void on_key_held(int code) override;
  void on_step() override;
  void describe(engine::FieldList& out) override;

 private:
  void store_window_size();
  void jump_to_effect();
};

}  // namespace menu
