#pragma once
// What the top bar's square buttons share (the load, edit and save buttons):
// their hit square and the rule that shows or hides them.

#include "core/app_state.h"
#include "engine/component.h"

namespace core {

// The 32 x 32 square from the button's position, both ends included.
inline bool in_button_square(const engine::Component& c, double px, double py) {
  return px >= c.x && px <= c.x + 32 && py >= c.y && py <= c.y + 32;
}

// Hidden during an export (except in the sketch effect) and under the colorizer.
inline bool button_visibility(const AppState& st, bool visible) {
  if (st.lock == 1 && st.effect != effect::kSketch) visible = false;
  if (st.lock == 0) visible = true;
  if (st.effect == effect::kColorizer) visible = false;
  return visible;
}

}  // namespace core
