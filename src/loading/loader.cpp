/*
 * A held left press on a load button either opens the load bar or cancels the mode that is on.
 * Opening takes the load mode and the edited layer from the button's twin, creates the bar and
 * puts the layer's effect values back to neutral; cancelling returns to editing and destroys the
 * bar. Both paths clear canclick until the timer fires, which keeps one press from opening the bar
 * and cancelling it at once.
 */
#include "loading/loader.h"

#include "art/art.h"
#include "core/bar_button.h"
#include "core/instances.h"
#include "core/layout.h"
#include "layers/layer.h"

namespace loading {

using core::AppState;

const LoaderTwin kLoader{
    .name = instance::kLoader,
    .layer = instance::kBasePicture,
    .load_mode = saveorload::kLoadBack,
    .bfaoo = 1,
    .blured = &AppState::blured,
    .stretched = &AppState::stretched,
    .blacknwhite = &AppState::blacknwhite1,
    .sat = &AppState::sat1,
    .rotarydegrees = &AppState::rotarydegrees,
};
const LoaderTwin kLoader2{
    .name = instance::kLoader2,
    .layer = instance::kPicture1,
    .load_mode = saveorload::kLoadFore,
    .bfaoo = 0,
    .blured = &AppState::blured2,
    .stretched = &AppState::stretched2,
    .blacknwhite = &AppState::blacknwhite2,
    .sat = &AppState::sat2,
    .rotarydegrees = &AppState::rotarydegrees2,
};

void loader::on_create() {
  sprite = art::load_button_picture(m_twin.bfaoo == 1);
  image_index = 0;
  image_speed = 0;
  depth = core::depth::kBarButtons;
}

void loader::describe(engine::FieldList& out) { out.add("canclick", canclick); }

void loader::on_timer(int n) {
  if (n == kGuardTimer) canclick = 1;
}

bool loader::in_square() const {
  const engine::Input& in = engine().input();
  return core::in_button_square(*this, in.pointer_x(), in.pointer_y());
}

void loader::on_pointer_held(platform::MouseButton b) {
  if (b != platform::MouseButton::Left || !m_press.allows(*this)) return;
  const bool ready = canclick == 1;
  const bool no_bar = !engine().exists(instance::kCamera);
  if (canclick == 1 && st.saveorload == saveorload::kEditing && st.effect != effect::kSketch && no_bar &&
      in_square())
    start();
  // Start from the sketch effect, remembering its save state for after the load.
  if (canclick == 1 && st.effect == effect::kSketch && no_bar && in_square()) {
    // Both values are saved before start(), which overwrites saveorload with the load mode.
    st.sc = st.savechoice;
    st.sol = st.saveorload;
    start();
  }
  // Cancel whatever mode is on.
  if (in_square() && st.saveorload > saveorload::kEditing && canclick == 1) {
    st.saveorload = saveorload::kEditing;
    set_timer(kGuardTimer, 5);
    canclick = 0;
    engine().destroy_all(instance::kCamera);
  }
  // The guard was open on entry and is closed now, so one of the branches above ran; a press
  // outside the square does not count as an action for the press gate.
  if (ready && canclick == 0) m_press.acted(*this);
}

void loader::start() {
  st.saveorload = m_twin.load_mode;
  st.bfaoo = m_twin.bfaoo;
  engine().create(instance::kCamera, 0, core::kTopBarHeight);
  set_timer(kGuardTimer, 5);
  canclick = 0;
  reset_layer_values(app, m_twin);
}

void reset_layer_values(core::App& app, const LoaderTwin& twin) {
  core::AppState& st = app.st;
  st.*twin.blured = 0;
  st.*twin.stretched = 100;
  st.*twin.blacknwhite = 0;
  st.*twin.sat = 0;
  st.*twin.rotarydegrees = 0;
  auto* layer = app.engine.find_as<layers::Layer>(twin.layer);
  // The values in the shared state are already reset at this point, even when the layer does not
  // exist.
  if (!layer) return;
  layer->alpha = 1;
  layer->vBlur = 1000;
  layer->angle = 0;
  layer->xscale = layer->yscale = 1;
}

void loader::on_step() {
  if (st.saveorload == saveorload::kEditing) image_index = 0;
  // While the other twin's load mode is on, neither test matches and the frame stays as it was.
  if (st.saveorload == m_twin.load_mode) image_index = 1;
  visible = core::button_visibility(st, visible);
}

}  // namespace loading
