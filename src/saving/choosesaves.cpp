/*
 * Turns a held left press on a bar button into a change of the shared save state, and that state
 * into the frame shown. A press must pass the press gate and hit the button's square; it then
 * enters save mode or moves the choice on, but not both, because each action closes canclick. The
 * timers reopen canclick and end the changed look.
 */
#include "saving/choosesaves.h"

#include "art/art.h"
#include "core/bar_button.h"
#include "core/instances.h"
#include "core/layout.h"

namespace saving {

void choosesaves::on_create() {
  sprite = art::save_button_picture();
  image_index = art::save_frame::kIdle;
  image_speed = 0;
  depth = core::depth::kBarButtons;
}

void choosesaves::describe(engine::FieldList& out) {
  out.add("canclick", canclick);
  out.add("flc", flc);
}

void choosesaves::on_timer(int n) {
  if (n == kGuardTimer) canclick = 1;
  if (n == kChangedTimer) flc = 1;
}

void choosesaves::on_pointer_held(platform::MouseButton b) {
  if (b != platform::MouseButton::Left || !m_press.allows(*this)) return;
  const engine::Input& in = engine().input();
  const double px = in.pointer_x(), py = in.pointer_y();
  if (!core::in_button_square(*this, px, py)) return;
  // Each action below clears canclick, so this copy, compared with canclick at the end, tells
  // whether the press did anything.
  const bool ready = canclick == 1;
  // Enter save mode (no step in the same press).
  if (canclick == 1 && !engine().exists(instance::kCamera) && st.saveorload != saveorload::kSave &&
      st.saveorload != saveorload::kSketch) {
    st.saveorload = saveorload::kSave;
    st.savechoice = savechoice::kBoth;
    if (st.effect != effect::kSketch) engine().create(instance::kCamera, 0, core::kTopBarHeight + 1);
    set_timer(kGuardTimer, 5);
    canclick = 0;
  }
  if (st.saveorload == saveorload::kSave && canclick == 1) {
    // Runs both, back, fore, then both again; a value past kFore also returns to both.
    st.savechoice = st.savechoice >= savechoice::kFore ? savechoice::kBoth : st.savechoice + 1;
    set_timer(kGuardTimer, 5);
    set_timer(kChangedTimer, 5);
    flc = 0;
    canclick = 0;
  }
  // Step the sketch's choice.
  if (st.saveorload == saveorload::kSketch && canclick == 1) {
    // A choice outside the sketch's range, on either side, starts again at kCanvas.
    st.savechoice = (st.savechoice >= savechoice::kForeArea || st.savechoice < savechoice::kCanvas)
                        ? savechoice::kCanvas
                        : st.savechoice + 1;
    set_timer(kGuardTimer, 5);
    set_timer(kChangedTimer, 5);
    flc = 0;
    canclick = 0;
  }
  // The gate hears only of presses that acted, so a refused one is not counted as a step.
  if (ready && canclick == 0) m_press.acted(*this);
}

void choosesaves::on_step() {
  if (st.saveorload < saveorload::kSave) {
    image_index = art::save_frame::kIdle;
  } else {
    const double c = st.savechoice;
    using namespace art::save_frame;
    if (c == savechoice::kBoth || c == savechoice::kCanvas) image_index = flc == 1 ? kBoth : kBothChanged;
    if (c == savechoice::kBack || c == savechoice::kBackArea) image_index = flc == 1 ? kBack : kBackChanged;
    if (c == savechoice::kFore || c == savechoice::kForeArea) image_index = flc == 1 ? kFore : kForeChanged;
  }
  visible = core::button_visibility(st, visible);
}

}  // namespace saving
