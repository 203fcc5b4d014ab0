#include "layers/image_player.h"

#include <cmath>

#include "art/art.h"
#include "core/instances.h"
#include "core/numbers.h"

namespace layers {

namespace {

// Speeds stepped by 0.01 stop exactly at 0 and 1.
bool less(double a, double b) { return core::below(a, b); }
bool greater(double a, double b) { return core::above(a, b); }

constexpr double kBarHeight = 38;
constexpr int kRepeat = 5;  // frames between handled presses of a held button

}  // namespace

void image_player::on_create() {
  sprite = art::player_bar_picture();
  image_index = kStopped;
  image_speed = 0;
  visible = false;
}

double& image_player::numimages() { return st.bfaoo == 0 ? st.numimages1 : st.numimages2; }
double& image_player::speed() { return st.bfaoo == 0 ? st.changespeed : st.changespeed2; }
double& image_player::position() { return st.bfaoo == 0 ? st.changeslide : st.changeslide2; }
double& image_player::statoption() { return st.bfaoo == 0 ? st.statoption : st.statoption2; }

void image_player::on_step() {
  engine::Engine& e = engine();
  // Sub-image counts, and the stepping positions they allow (a load may have shortened the strip).
  if (auto* fore = e.find(instance::kPicture1)) st.numimages1 = fore->image_number();
  if (auto* back = e.find(instance::kBasePicture)) st.numimages2 = back->image_number();
  st.shownumimages1 = st.numimages1 + 1;
  st.shownumimages2 = st.numimages2 + 1;
  // Visibility, each rule overriding the ones before.
  const double n = numimages();
  if (n == 1) visible = false;
  if (n > 1 && (st.lock == 0 || st.effect == effect::kSketch)) visible = true;
  if (st.lock == 1 && st.effect != effect::kSketch) visible = false;
  if (st.saveorload > saveorload::kEditing && st.effect != effect::kSketch) visible = false;
  // The overlay reports the edited layer's animation.
  if (st.numimages1 == 1 && st.numimages2 == 1)
    st.imgmon = 0;
  else if (st.numimages1 > 1 && st.bfaoo == 0)
    st.imgmon = 1;
  else if (st.numimages2 > 1 && st.bfaoo == 1)
    st.imgmon = 2;
  // Speeds in percent.
  st.imgspeed1 = std::round(100 * st.changespeed);
  st.imgspeed2 = std::round(100 * st.changespeed2);
  // The colorizer has no use for it.
  if (st.effect == effect::kColorizer) visible = false;
}

void image_player::on_pointer_held(platform::MouseButton b) {
  // Buttons that cannot be seen do not act.
  if (b != platform::MouseButton::Left || clickit != 1 || !visible || !m_press.allows(*this)) return;
  const engine::Input& in = engine().input();
  const double py = in.pointer_y();
  // The button under the pointer; the bar's own edges belong to none.
  if (py > y && py < y + kBarHeight) hit_button(in.pointer_x() - x);
  // The speed step of the last speed button, while playing.
  double& v = speed();
  if (st.play == 2) {
    if (stopnshop == kFaster && less(v, 1)) v += 0.01;
    if (stopnshop == kSlower && greater(v, 0)) v -= 0.01;
    // Land exactly on the bounds, so a layer at 0 stands instead of creeping on a rounding rest.
    if (core::same(v, 0)) v = 0;
    if (core::same(v, 1)) v = 1;
  }
  // The stepping move of the last stepping button, sharing the statistic switch's pause.
  double& pos = position();
  if (st.play == 3 && canspeed == 1) {
    bool moved = false;
    if (stopnshop == kPrevious && pos > 0) pos -= 1, moved = true;
    if (stopnshop == kNext && pos < numimages()) pos += 1, moved = true;
    if (moved) {
      canspeed = 0;
      set_timer(kStepTimer, kRepeat);
    }
  }
  // A held button is handled again after the pause.
  clickit = 0;
  set_timer(kPressTimer, kRepeat);
  m_press.acted(*this);
}

void image_player::hit_button(double dx) {
  auto pressed = [&](double face, double shop) {
    image_index = face;
    stopnshop = shop;
    set_timer(kFaceTimer, kRepeat);
  };
  if (dx > 0 && dx < 28) {
    st.play = 0;
    pressed(kStopPressed, kStop);
  }
  if (dx >= 28 && dx < 50) {
    st.play = 2;
    image_index = kPlaying;
  }
  if (dx >= 50 && dx < 72) {
    st.play = 3;
    image_index = kStepping;
  }
  if (dx >= 72 && dx < 102 && st.play == 2) pressed(kSlowerPressed, kSlower);
  if (dx >= 102 && dx < 130 && st.play == 2) pressed(kFasterPressed, kFaster);
  if (dx >= 72 && dx < 102 && st.play == 3 && position() > 0) pressed(kPreviousPressed, kPrevious);
  if (dx >= 102 && dx < 130 && st.play == 3 && position() < numimages()) pressed(kNextPressed, kNext);
  if (dx >= 130 && dx < 189 && canspeed == 1) {
    double& s = statoption();
    s = s == 1 ? 0 : 1;
    canspeed = 0;
    set_timer(kStepTimer, kRepeat);
  }
}

void image_player::on_timer(int n) {
  switch (n) {
    case kStepTimer:
      canspeed = 1;
      break;
    case kFaceTimer:
      // The pressed face gives way to the face of the running mode.
      if (st.play == 0 && stopnshop == kStop) image_index = kStopped;
      if (st.play == 2 && (stopnshop == kFaster || stopnshop == kSlower)) image_index = kPlaying;
      if (st.play == 3 && (stopnshop == kPrevious || stopnshop == kNext)) image_index = kStepping;
      break;
    case kPressTimer:
      clickit = 1;
      break;
    default:
      break;
  }
}

void image_player::describe(engine::FieldList& out) {
  out.add("clickit", clickit);
  out.add("canspeed", canspeed);
  out.add("stopnshop", stopnshop);
}

}  // namespace layers
