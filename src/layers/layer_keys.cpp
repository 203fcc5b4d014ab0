// The layers' adjustments, one step each within its bounds, and the arrow keys
// that take them: what a held key adjusts depends on the effect. Both layers
// see every key; each acts only where its own conditions hold. The touch strip
// takes the same adjustments behind its own conditions.

#include <cmath>

#include "core/instances.h"
#include "core/numbers.h"
#include "layers/layer.h"
#include "platform/keys.h"
#include "tools/colbnw.h"

namespace layers {

namespace {

using core::above;
using core::below;
using core::kTolerance;
using keys::kDown;
using keys::kLeft;
using keys::kRight;
using keys::kUp;

// Puts a value that rounding left just beside a bound onto it.
double snapped(double v, double lo, double hi) {
  if (core::same(v, lo)) return lo;
  if (core::same(v, hi)) return hi;
  return v;
}

// Takes one step's pause: false while the flag says to wait.
bool take_pause(engine::Component& c, double& flag, int timer, int frames) {
  if (flag != 1) return false;
  flag = 0;
  c.set_timer(timer, frames);
  return true;
}

}  // namespace

// ---- Adjustments ----

std::optional<Layer::Arrow> Layer::arrow_of(int code) {
  switch (code) {
    case kLeft:
      return Arrow::Left;
    case kRight:
      return Arrow::Right;
    case kUp:
      return Arrow::Up;
    case kDown:
      return Arrow::Down;
    default:
      return std::nullopt;
  }
}

void Layer::step_blur(Arrow a) {
  if (a == Arrow::Up && above(vBlur, kBlurLow)) vBlur -= kBlurStep;
  if (a == Arrow::Down && below(vBlur, kBlurHigh)) vBlur += kBlurStep;
  st.*m_twin.blured = vBlur - 0.01 * vBlur;
}

void Layer::step_opacity(Arrow a) {
  if (a == Arrow::Up && below(alpha, 1)) alpha += kOpacityStep;
  if (a == Arrow::Down && above(alpha, 0)) alpha -= kOpacityStep;
  alpha = snapped(alpha, 0, 1);
}

void Layer::step_hue(Arrow a) {
  double& sat = st.*m_twin.sat;
  if (a == Arrow::Up && below(sat, 1)) sat += kHueStep;
  if (a == Arrow::Down && above(sat, 0)) sat -= kHueStep;
  sat = snapped(sat, 0, 1);
}

void Layer::step_turn(Arrow a) {
  if (a == Arrow::Left) {
    angle += 1;
    if (angle >= 360 - kTolerance) angle = 0;
  } else if (a == Arrow::Right) {
    angle -= 1;
    if (angle < -kTolerance) angle = 359;
  }
  st.*m_twin.rotarydegrees = -angle;
}

void Layer::step_scale(int mode, Arrow a, Nudge nudge) {
  if (a != Arrow::Up && a != Arrow::Down) return;
  const double d = a == Arrow::Up ? 1 : -1;
  double& shown = st.*m_twin.stretched;
  switch (mode) {
    case stretch::kSize:
      xscale += kScaleStep * d, yscale += kScaleStep * d;
      shown = xscale * 100;
      break;
    case stretch::kWidth:
      xscale += kScaleStep * d;
      if (nudge == Nudge::Yes) x += kScaleNudge * d;
      shown = xscale * 100;
      break;
    case stretch::kHeight:
      yscale += kScaleStep * d;
      if (nudge == Nudge::Yes) y += kScaleNudge * d;
      shown = yscale * 100;
      break;
    default:
      break;
  }
}

bool Layer::can_shrink() const {
  return above(sprite_width() * xscale, kShrinkLimit) && above(sprite_height() * yscale, kShrinkLimit);
}

void Layer::move_corners(int mode, Corners way) {
  // Each edge's pair: the corner coordinates that grow when the pair moves inward, and those that shrink.
  int in = 0, out = 0;
  switch (mode) {
    case stretch::kTop:
      in = 0, out = 2;
      break;
    case stretch::kRight:
      in = 3, out = 5;
      break;
    case stretch::kBtm:
      in = 6, out = 4;
      break;
    case stretch::kLeft:
      in = 1, out = 7;
      break;
    default:
      return;
  }
  double* c = st.tce;
  if (way == Corners::Inward) {
    c[in] += 1, c[out] -= 1;
  } else {
    c[out] += 1, c[in] -= 1;
  }
}

void Layer::step_cut(int mode, Arrow a) {
  if (mode < stretch::kTop || mode > stretch::kLeft) return;
  // The baker's strip no longer matches the share about to change.
  engine().destroy_all(instance::kSplitrap);
  const bool rows = mode == stretch::kTop || mode == stretch::kBtm;
  double& share = rows ? st.ytscl : st.xtscl;
  if (a == Arrow::Left && above(share, 0)) share -= kCutStep;
  if (a == Arrow::Right && below(share, 1)) share += kCutStep;
  share = snapped(share, 0, 1);
  (rows ? st.ih : st.iw) = share * 100;
}

void Layer::sketch_move(Arrow a) {
  if (a == Arrow::Up) y -= kSketchMove;
  if (a == Arrow::Down) y += kSketchMove;
  if (a == Arrow::Left) x -= kSketchMove;
  if (a == Arrow::Right) x += kSketchMove;
}

// ---- The arrow keys ----

void Layer::on_key_held(int code) {
  if (code < kLeft || code > kDown) return;
  // A tap steps once: a held arrow steps again only after the repeat delay.
  if (!m_held.allows(*this, code)) return;
  if (arrow_key(code)) m_held.acted(*this, code);
}

bool Layer::arrow_key(int code) {
  switch (static_cast<int>(st.effect)) {
    case effect::kBlur:
      return blur_key(code);
    case effect::kStretch:
      return code == kUp || code == kDown ? stretch_size_key(code) : stretch_cut_key(code);
    case effect::kAlpha:
      return opacity_key(code);
    case effect::kRotate:
      return rotation_key(code);
    case effect::kHueShift:
      return hue_key(code);
    case effect::kSketch:
      return sketch_key(code);
    case effect::kColorizer:
      return colorizer_key(code);
    case effect::kSettings:
      return stamp_key(code);
    default:
      return false;  // 0, 5, 9, 10 and 12 leave the arrows to others
  }
}

bool Layer::blur_key(int code) {
  if (code != kUp && code != kDown) return false;
  if (st.*m_twin.bluron != 1 || st.saveorload != saveorload::kEditing || !edited()) return false;
  if (!take_pause(*this, canblur, kBlurTimer, 2)) return false;
  step_blur(*arrow_of(code));
  return true;
}

bool Layer::stretch_size_key(int code) {
  if (st.saveorload != saveorload::kEditing || !edited() || st.*m_twin.canstretch != 1) return false;
  if (code == kDown && !can_shrink()) return false;
  const int mode = static_cast<int>(std::lround(st.stretchy));
  if (mode < 0 || mode > 6) return false;
  if (!take_pause(*this, cansize, kSizeTimer, 2)) return false;
  if (mode <= stretch::kHeight) {
    step_scale(mode, *arrow_of(code), Nudge::Yes);
    return true;
  }
  // Up moves the edge's corners inward, Down outward; the shown percentage is
  // the moved edge's length against the layer's drawn size, kept as it was
  // while the layer has no size.
  move_corners(mode, code == kUp ? Corners::Inward : Corners::Outward);
  const double w = sprite_width() * xscale, h = sprite_height() * yscale;
  const double* c = st.tce;
  auto percent = [&](double size, double moved, double edge) {
    if (size != 0) st.*m_twin.stretched = (size + 2 * (moved - edge)) / size * 100;
  };
  if (mode == stretch::kTop) percent(w, c[2], st.tpos[2]);
  if (mode == stretch::kRight) percent(h, c[5], st.tpos[3]);
  if (mode == stretch::kBtm) percent(w, c[4], st.tpos[2]);
  if (mode == stretch::kLeft) percent(h, c[7], st.tpos[3]);
  return true;
}

bool Layer::stretch_cut_key(int code) {
  if (st.saveorload != saveorload::kEditing || !edited() || st.*m_twin.canstretch != 1) return false;
  if (!take_pause(*this, cansize, kSizeTimer, 2)) return false;
  // The size modes only take the pause.
  step_cut(static_cast<int>(std::lround(st.stretchy)), *arrow_of(code));
  return true;
}

bool Layer::opacity_key(int code) {
  if (code != kUp && code != kDown) return false;
  if (st.saveorload != saveorload::kEditing || !edited()) return false;
  if (code == kUp) {
    if (!take_pause(*this, opacity_up_flag(), kOpacityUpTimer, 2)) return false;
  } else {
    if (!take_pause(*this, opacity_down_flag(), m_twin.opacity_down_timer, 2)) return false;
  }
  step_opacity(*arrow_of(code));
  return true;
}

bool Layer::rotation_key(int code) {
  if (code != kLeft && code != kRight) return false;
  if (!edited()) return false;
  if (!take_pause(*this, canturn, kTurnTimer, 2)) return false;
  step_turn(*arrow_of(code));
  return true;
}

bool Layer::hue_key(int code) {
  if (code != kUp && code != kDown) return false;
  if (st.saveorload != saveorload::kEditing || !edited() || st.*m_twin.cansat != 1) return false;
  if (!take_pause(*this, cansat, kHueTimer, 2)) return false;
  step_hue(*arrow_of(code));
  return true;
}

bool Layer::sketch_key(int code) {
  // The positioned picture moves, whichever layer is edited; no pause.
  if (st.savechoice != m_twin.on_top_choice) return false;
  sketch_move(*arrow_of(code));
  return true;
}

bool Layer::colorizer_key(int code) {
  if (!edited()) return false;
  auto* colorizer = engine().find_as<tools::colbnw>(instance::kColbnw);
  if (!colorizer) return false;
  using Way = tools::colbnw::Way;
  if (code == kUp || code == kDown) {
    if (!take_pause(*this, opacity_up_flag(), kOpacityUpTimer, 10)) return false;
    colorizer->step_palette(code == kUp ? Way::More : Way::Less);
  } else {
    colorizer->step_level(code == kRight ? Way::More : Way::Less);
  }
  st.cent = 0;
  return true;
}

bool Layer::stamp_key(int code) {
  if (st.setsel != 4) return false;
  if (code == kRight) st.stamp = 1;
  if (code == kLeft) st.stamp = 0;
  return code == kLeft || code == kRight;
}

void Layer::on_key_released(int code) {
  if (code != kLeft && code != kRight) return;
  if (st.saveorload != saveorload::kEditing || st.effect != effect::kStretch || !edited() ||
      st.*m_twin.canstretch != 1)
    return;
  if (st.stretchy <= stretch::kHeight || (st.xtscl == 0 && st.ytscl == 0)) return;
  if (!engine().exists(instance::kSplitrap)) engine().create(instance::kSplitrap, 0, 0);
}

}  // namespace layers
