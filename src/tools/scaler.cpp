/*
 * Turns presses and key steps on the panel into the relative-scale settings of the shared state. A
 * press is mapped to a cell, which flips a setting or records in relscl the value that Up and Down
 * then change. Toggles and key steps share one guard, arrowz, which each closes and a timer
 * reopens. Drawing reads the same state back, and the layers themselves are touched only when the
 * switch goes off.
 */
#include "tools/scaler.h"

#include "art/art.h"
#include "core/instances.h"
#include "core/layout.h"
#include "core/numbers.h"
#include "platform/keys.h"

namespace tools {

using render::kBlack;
using render::kWhite;

namespace {

// Each cell's first column, relative to the panel; the last ends the switch.
constexpr double kCellStart[] = {0, 97, 159, 221, 282, 315};
// The cells' row is this tall.
constexpr double kRowHeight = 33;

}  // namespace

void scaler::on_create() {
  sprite = art::scale_panel_picture();
  // The frame is picked by shimg when drawing, so the picture must not animate by itself.
  image_speed = 0;
  depth = core::depth::kToolPanel;
}

void scaler::describe(engine::FieldList& out) {
  out.add("arrowz", arrowz);
  out.add("shimg", shimg);
}

void scaler::on_step() {
  if (st.effect != effect::kSettings) engine().destroy(this);
}

void scaler::on_timer(int n) {
  if (n == kGuardTimer) arrowz = 1;
  if (n == kHighlightTimer) shimg = kNoCell;
}

// Cells are half open, so a shared edge belongs to the cell on its right: 97 pixels in is kRate,
// while 96 is still kTarget. At 315 the row ends and the answer is kNoCell.
int scaler::cell_at(double px, double py) const {
  if (py < y || py >= y + kRowHeight) return kNoCell;
  for (int c = kTarget; c <= kSwitch; ++c)
    if (px >= x + kCellStart[c - 1] && px < x + kCellStart[c]) return c;
  return kNoCell;
}

void scaler::flip_switch() {
  auto* back = engine().find(instance::kBasePicture);
  auto* fore = engine().find(instance::kPicture1);
  if (st.sclon == 0) {
    st.sclon = 1;
    // Kept so switching off can give the layers back the scales they had.
    if (back) st.holdp1sx = back->xscale, st.holdp1sy = back->yscale;
    // The comma keeps both assignments under the one if; as two statements, the second would run
    // with a null layer.
    if (fore) st.holdp2sx = fore->xscale, st.holdp2sy = fore->yscale;
  } else if (st.sclon == 1) {
    st.sclon = 0;
    if (back) back->xscale = st.holdp1sx, back->yscale = st.holdp1sy;
    if (fore) fore->xscale = st.holdp2sx, fore->yscale = st.holdp2sy;
  }
}

void scaler::on_pointer_held(platform::MouseButton b) {
  if (b != platform::MouseButton::Left || st.setsel != 5) return;
  const engine::Input& in = engine().input();
  const int cell = cell_at(in.pointer_x(), in.pointer_y());
  if (cell == kNoCell) return;
  // Choosing a value again changes nothing, so these cells need no guard while the button is held.
  if (cell == kRate || cell == kLargest || cell == kSmallest) {
    st.relscl = cell;
    shimg = cell;
  }
  if (cell == kSwitch && arrowz == 1) flip_switch();
  if (cell == kTarget && arrowz == 1) {
    st.toscl = st.toscl == 0 ? 1 : 0;
    // With the target cell chosen, step_value finds no value, so Up and Down rest until a value
    // cell is pressed.
    st.relscl = 1;
    shimg = kTarget;
    set_timer(kHighlightTimer, 3);
  }
  // Held, the guard keeps restarting: one toggle a press, the next 10 frames after release.
  arrowz = 0;
  set_timer(kGuardTimer, 10);
}

// The step is fixed by the chosen cell: with kRate, Up takes a sclrate of 0.05 to 0.0501, which
// the panel shows multiplied by 100. The guard then refuses further steps until its timer, set to
// 5, runs out.
bool scaler::step_value(int direction) {
  if (st.setsel != 5 || arrowz != 1) return false;
  double* value = nullptr;
  double step = 0;
  if (st.relscl == kRate) value = &st.sclrate, step = 0.0001;
  if (st.relscl == kLargest) value = &st.maxscl, step = 0.01;
  if (st.relscl == kSmallest) value = &st.minscl, step = 0.01;
  if (!value) return false;
  // No bounds: the smallest scale may pass the largest, or 0.
  *value += direction * step;
  arrowz = 0;
  set_timer(kGuardTimer, 5);
  return true;
}

void scaler::on_key_held(int code) {
  if (code != keys::kUp && code != keys::kDown) return;
  // A tap steps once: a held key steps again only after the repeat delay.
  if (!m_held.allows(*this, code)) return;
  // The repeat delay is told only of steps really taken, not of those the guard or the panel's
  // state refused.
  if (step_value(code == keys::kUp ? +1 : -1)) m_held.acted(*this, code);
}

void scaler::on_draw() {
  render::Renderer& r = engine().renderer();
  if (sprite) r.draw_picture(*sprite, static_cast<int>(shimg), x, y, 1, 1, 0, 1);
  auto text = [&](double dx, double dy, const std::string& s, render::Colour c) {
    r.draw_text(x + dx, y + dy, s, c);
  };
  const render::Colour target = shimg == kTarget ? kWhite : kBlack;
  // Texts start 3 pixels inside their cell, so 100, 162 and 224 below are kCellStart's 97, 159 and
  // 221 plus 3 and must move with them. A highlighted value cell shows its number on one line
  // instead of its two-line name.
  text(3, 2, " Scale to", target);
  text(3, 14, st.toscl == 1 ? " other pic" : "  canvas", target);
  if (shimg == kRate) {
    text(100, 10, core::format_number(st.sclrate * 100), kWhite);
  } else {
    text(100, 2, " Scale", kBlack);
    text(100, 14, " rate", kBlack);
  }
  if (shimg == kLargest) {
    text(162, 10, core::format_number(st.maxscl), kWhite);
  } else {
    text(162, 2, "  Max", kBlack);
    text(162, 14, " Scale", kBlack);
  }
  if (shimg == kSmallest) {
    text(224, 10, core::format_number(st.minscl), kWhite);
  } else {
    text(224, 2, "  Min", kBlack);
    text(224, 14, " Scale", kBlack);
  }
  const render::SharedPicture sw = art::scale_switch_picture();
  r.draw_picture(*sw, st.sclon == 1 ? 1 : 0, x + 283, y, 1, 1, 0, 1);
}

}  // namespace tools
