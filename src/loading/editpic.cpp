/*
 * A held left press inside a button writes its twin's value to st.bfaoo, and on every step each
 * button compares that shared value with its own, so a match shows frame 0 and anything else frame
 * 1.
 */
#include "loading/editpic.h"

#include "art/art.h"
#include "core/bar_button.h"
#include "core/instances.h"
#include "core/layout.h"

namespace loading {

const EditpicTwin kEditpic1{.name = instance::kEditpic1, .bfaoo = 1};
const EditpicTwin kEditpic2{.name = instance::kEditpic2, .bfaoo = 0};

void editpic::on_create() {
  sprite = art::edit_button_picture(m_twin.bfaoo == 1);
  image_index = 0;
  image_speed = 0;
  depth = core::depth::kBarButtons;
}

void editpic::describe(engine::FieldList& out) { out.add("canclick", canclick); }

void editpic::on_timer(int n) {
  if (n == kGuardTimer) canclick = 1;
}

void editpic::on_pointer_held(platform::MouseButton b) {
  if (b != platform::MouseButton::Left || !m_press.allows(*this)) return;
  const engine::Input& in = engine().input();
  if (canclick != 1 || !core::in_button_square(*this, in.pointer_x(), in.pointer_y())) return;
  st.bfaoo = m_twin.bfaoo;
  canclick = 0;
  // Only this timer sets canclick back to 1, so clearing the flag without starting it would leave
  // the button dead.
  set_timer(kGuardTimer, 5);
  m_press.acted(*this);
}

void editpic::on_step() {
  image_index = st.bfaoo == m_twin.bfaoo ? 0 : 1;
  visible = core::button_visibility(st, visible);
}

}  // namespace loading
