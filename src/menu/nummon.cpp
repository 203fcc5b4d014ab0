#include "menu/nummon.h"

#include "core/instances.h"
#include "core/typed_text.h"

namespace menu {

using core::digits_of;
using core::leading_number;

namespace {

constexpr double kDefaultWidth = 600;   // the on-screen sketch box's width without a typed value
constexpr double kDefaultBottom = 592;  // its bottom edge: the 192-pixel sketch window plus a 400-pixel box
constexpr double kSketchWindowHeight = 192;

}  // namespace

void nummon::on_create() {
  // Keys that led here (the step, the Enter of the last entry) must not count as typing.
  engine().input().clear();
  chex = 0;
  if (st.effect == effect::kNone)
    st.didgomiter = "Find";
  else if (st.effect == effect::kSettings && st.setsel == 0)
    st.didgomiter = "Enter window width-";
  else if (st.effect == effect::kSettings && st.setsel == 2)
    st.didgomiter = "Enter window height-";
}

void nummon::on_key_held(int /*code*/) { chex = 1; }

void nummon::on_step() {
  if (chex != 1) return;
  const std::string digits = digits_of(engine().input().typed_text());
  if (st.effect == effect::kNone)
    st.didgomiter = digits;
  else if (st.effect == effect::kSettings && st.setsel == 0)
    st.didgomiter = "Enter window width- " + digits;
  else if (st.effect == effect::kSettings && st.setsel == 2)
    st.didgomiter = "Enter window height- " + digits;
}

void nummon::on_destroy() {
  if (st.effect == effect::kSettings && st.infoman == 1) store_window_size();
  if (st.effect == effect::kNone) jump_to_effect();
}

void nummon::store_window_size() {
  const std::string& typed = engine().input().typed_text();
  const bool none = digits_of(typed).empty();
  // A text with digits that still reads as no number ("a7") counts as nothing typed.
  const std::optional<double> n = none ? std::nullopt : leading_number(typed);
  if (st.setsel == 0) {
    st.adjw = n ? *n : kDefaultWidth;
  } else if (st.setsel == 2) {
    st.adjy = n ? *n + kSketchWindowHeight : kDefaultBottom;
    st.setsel = 3;
  }
  if (st.setsel == 0) {
    // The width is in; the height entry follows one line lower.
    st.setsel = 2;
    engine().create(instance::kNummon, x, y + 15);
  }
}

void nummon::jump_to_effect() {
  const std::string digits = digits_of(engine().input().typed_text());
  for (int k = 1; k <= 12; ++k)
    if (digits == std::to_string(k)) st.effect = k;
  engine().input().clear();
}

void nummon::describe(engine::FieldList& out) { out.add("chex", chex); }

}  // namespace menu
