// The layers' arrow keys: what a held key adjusts depends on the effect.
// Both layers see every key; each acts only where its own conditions hold.

#include <cmath>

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

void Layer::on_key_held(int code) {
  if (code < kLeft || code > kDown) return;
  switch (static_cast<int>(st.effect)) {
    case effect::kBlur:
      blur_key(code);
      break;
    case effect::kStretch:
      if (code == kUp || code == kDown)
        stretch_size_key(code);
      else
        stretch_cut_key(code);
      break;
    case effect::kAlpha:
      opacity_key(code);
      break;
    case effect::kRotate:
      rotation_key(code);
      break;
    case effect::kHueShift:
      hue_key(code);
      break;
    case effect::kSketch:
      sketch_key(code);
      break;
    case effect::kColorizer:
      colorizer_key(code);
      break;
    case effect::kSettings:
      stamp_key(code);
      break;
    default:
      break;  // 0, 5, 9, 10 and 12 leave the arrows to others
  }
}

void Layer::blur_key(int code) {
  if (code != kUp && code != kDown) return;
  if (st.*m_twin.bluron != 1 || st.saveorload != 0 || !edited()) return;
  if (!take_pause(*this, canblur, kBlurTimer, 2)) return;
  if (code == kUp && above(vBlur, 100)) vBlur -= 5;
  if (code == kDown && below(vBlur, 1000)) vBlur += 5;
  st.*m_twin.blured = vBlur - 0.01 * vBlur;
}

void Layer::stretch_size_key(int code) {
  if (st.saveorload != 0 || !edited() || st.*m_twin.canstretch != 1) return;
  const double w = sprite_width() * xscale, h = sprite_height() * yscale;
  if (code == kDown && !(above(w, 5) && above(h, 5))) return;
  const int mode = static_cast<int>(std::lround(st.stretchy));
  if (mode < 0 || mode > 6) return;
  if (!take_pause(*this, cansize, kSizeTimer, 2)) return;
  const double d = code == kUp ? 1 : -1;
  double& shown = st.*m_twin.stretched;
  double* c = st.tce;
  // Each edge mode moves one pair of corners: Up inward, Down outward.
  auto corners = [&](int in, int out) {
    if (code == kUp) {
      c[in] += 1, c[out] -= 1;
    } else {
      c[out] += 1, c[in] -= 1;
    }
  };
  // The shown percentage of an edge mode; kept as it was while the layer has no size.
  auto percent = [&](double size, double moved, double edge) {
    if (size != 0) shown = (size + 2 * (moved - edge)) / size * 100;
  };
  switch (mode) {
    case stretch::kSize:
      xscale += 0.01 * d, yscale += 0.01 * d;
      shown = xscale * 100;
      break;
    case stretch::kWidth:
      xscale += 0.01 * d, x += 0.02 * d;
      shown = xscale * 100;
      break;
    case stretch::kHeight:
      yscale += 0.01 * d, y += 0.02 * d;
      shown = yscale * 100;
      break;
    case stretch::kTop:
      corners(0, 2);
      percent(w, c[2], st.tpos[2]);
      break;
    case stretch::kRight:
      corners(3, 5);
      percent(h, c[5], st.tpos[3]);
      break;
    case stretch::kBtm:
      corners(6, 4);
      percent(w, c[4], st.tpos[2]);
      break;
    case stretch::kLeft:
      corners(1, 7);
      percent(h, c[7], st.tpos[3]);
      break;
  }
}

void Layer::stretch_cut_key(int code) {
  if (st.saveorload != 0 || !edited() || st.*m_twin.canstretch != 1) return;
  if (!take_pause(*this, cansize, kSizeTimer, 2)) return;
  const int mode = static_cast<int>(std::lround(st.stretchy));
  if (mode < 3 || mode > 6) return;  // the size modes only take the pause
  // The baker's strip no longer matches the share about to change.
  if (engine::Component* baker = engine().find("splitrap")) engine().destroy(baker);
  const bool rows = mode == 3 || mode == 5;
  double& share = rows ? st.ytscl : st.xtscl;
  if (code == kLeft && above(share, 0)) share -= 0.01;
  if (code == kRight && below(share, 1)) share += 0.01;
  share = snapped(share, 0, 1);
  (rows ? st.ih : st.iw) = share * 100;
}

void Layer::opacity_key(int code) {
  if (code != kUp && code != kDown) return;
  if (st.saveorload != 0 || !edited()) return;
  if (code == kUp) {
    if (!take_pause(*this, opacity_up_flag(), kOpacityUpTimer, 2)) return;
    if (below(alpha, 1)) alpha += 0.01;
  } else {
    if (!take_pause(*this, opacity_down_flag(), m_twin.opacity_down_timer, 2)) return;
    if (above(alpha, 0)) alpha -= 0.01;
  }
  alpha = snapped(alpha, 0, 1);
}

void Layer::rotation_key(int code) {
  if (code != kLeft && code != kRight) return;
  if (!edited()) return;
  if (!take_pause(*this, canturn, kTurnTimer, 2)) return;
  if (code == kLeft) {
    angle += 1;
    if (angle >= 360 - kTolerance) angle = 0;
  } else {
    angle -= 1;
    if (angle < -kTolerance) angle = 359;
  }
  st.*m_twin.rotarydegrees = -angle;
}

void Layer::hue_key(int code) {
  if (code != kUp && code != kDown) return;
  if (st.saveorload != 0 || !edited() || st.*m_twin.cansat != 1) return;
  if (!take_pause(*this, cansat, kHueTimer, 2)) return;
  double& sat = st.*m_twin.sat;
  if (code == kUp && below(sat, 1)) sat += 0.005;
  if (code == kDown && above(sat, 0)) sat -= 0.005;
  sat = snapped(sat, 0, 1);
}

void Layer::sketch_key(int code) {
  // The positioned picture moves, whichever layer is edited; no pause.
  if (st.savechoice != m_twin.on_top_choice) return;
  if (code == kUp) y -= 3;
  if (code == kDown) y += 3;
  if (code == kLeft) x -= 3;
  if (code == kRight) x += 3;
}

void Layer::colorizer_key(int code) {
  if (!edited()) return;
  auto* colorizer = engine().find_as<tools::colbnw>("colbnw");
  if (!colorizer) return;
  if (code == kUp || code == kDown) {
    if (!take_pause(*this, opacity_up_flag(), kOpacityUpTimer, 10)) return;
    if (code == kUp) {
      if (st.palrgb < 6) st.palrgb += 1;
      if (st.palrgb == 6) st.palrgb = 0;
    } else {
      if (st.palrgb >= 0) st.palrgb -= 1;
      if (st.palrgb == -1) st.palrgb = 5;
    }
  } else if (code == kRight) {
    if (st.trim <= 240) st.trim += 15;
  } else if (st.trim >= 15) {
    st.trim -= 15;
  }
  // The colorizer renders again from its first pixel.
  colorizer->wkg = 1;
  colorizer->donz = 0;
  st.cent = 0;
}

void Layer::stamp_key(int code) {
  if (st.setsel != 4) return;
  if (code == kRight) st.stamp = 1;
  if (code == kLeft) st.stamp = 0;
}

void Layer::on_key_released(int code) {
  if (code != kLeft && code != kRight) return;
  if (st.saveorload != 0 || st.effect != effect::kStretch || !edited() || st.*m_twin.canstretch != 1) return;
  if (st.stretchy <= stretch::kHeight || (st.xtscl == 0 && st.ytscl == 0)) return;
  if (!engine().exists("splitrap")) engine().create("splitrap", 0, 0);
}

}  // namespace layers
