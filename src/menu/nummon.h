#pragma once
// The number entry: collects a number typed on the keyboard, either the effect
// to jump to (at item 0) or the sketch window's width and height (settings
// page). It draws nothing; its prompt and digits go to `didgomiter`, which the
// overlay shows. The number is applied when the entry is removed.

#include <optional>
#include <string>

#include "core/app.h"

namespace menu {

// The digits of a typed text, in order, everything else left out.
std::string digits_of(const std::string& text);
// A typed text read as a number: blanks around it are ignored, then an optional
// sign, digits and an optional point with more digits, as far as they go ("800px"
// reads 800, "-20" reads -20, "1.5" reads 1.5). Empty when the text does not
// start with a number ("a7", "", "."); exponents, hex and words such as "inf"
// are not numbers here.
std::optional<double> leading_number(const std::string& text);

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
