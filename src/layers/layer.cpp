/*
 * Runs and draws either of two picture layers with one body of code, reading their differences
 * through the twin table's member pointers, timer slots and savechoice values. A press stores the
 * grab offset and starts the arm timer, the timer sets drag, and each step then moves the picture
 * until release clears it. Within a step, position is settled before scale and scale before the
 * sketch offsets, since each feeds the next. Drawing runs the shader passes first, then a plain or
 * four-corner draw where the mode calls for one.
 */
#include "layers/layer.h"

#include <cmath>

#include "art/art.h"
#include "core/instances.h"
#include "core/layout.h"
#include "core/numbers.h"
#include "menu/menuselect.h"

namespace layers {

using core::AppState;
using core::same;
using platform::MouseButton;

// Edited while bfaoo is 1. Its on-top choice is the foreground's area, so in the sketch effect it
// rises above the foreground just while that area is chosen.
const LayerTwin kBackground{
    .name = instance::kBasePicture,
    .other = instance::kPicture1,
    .start_picture = art::background_start_picture,
    .edited_when = 1,
    .depth = core::depth::kBackgroundLayer,
    .on_top_choice = savechoice::kForeArea,
    .offset7_choice = savechoice::kForeArea,
    .own_corner_choice = savechoice::kBackArea,
    .zero_on_whole_canvas = true,
    .arm_timer = Layer::kBackgroundArmTimer,
    .changespeed = &AppState::changespeed2,
    .changeslide = &AppState::changeslide2,
    .mx = &AppState::p1mx,
    .my = &AppState::p1my,
    .holdsx = &AppState::holdp1sx,
    .holdsy = &AppState::holdp1sy,
    .bnwon = &AppState::bnwon,
    .bluron = &AppState::bluron,
    .cansat = &AppState::cansat1,
    .sat = &AppState::sat1,
    .canblur_name = "canblur",
    .cansize_name = "cansize",
    .canchange_down_name = "canchange3",
    .canchange_up_name = "canchange4",
    .cansat_name = "cansat",
    .canturn_name = "canturn",
    .turn_name = "turn",
    .drag_name = "drag",
    .tsk_name = "tsk1",
    .shared_opacity_flag = false,
    .opacity_down_timer = Layer::kOpacityDownTimer,
    .blured = &AppState::blured,
    .stretched = &AppState::stretched,
    .canstretch = &AppState::canstretch,
    .rotarydegrees = &AppState::rotarydegrees,
};
// Edited while bfaoo is 0. Both opacity directions share one flag, so both names are "canchange2"
// and the down timer is the up slot.
const LayerTwin kForeground{
    .name = instance::kPicture1,
    .other = instance::kBasePicture,
    .start_picture = art::foreground_start_picture,
    .edited_when = 0,
    .depth = core::depth::kForegroundLayer,
    .on_top_choice = savechoice::kBackArea,
    .offset7_choice = savechoice::kBackArea,
    .own_corner_choice = savechoice::kForeArea,
    .zero_on_whole_canvas = false,
    .arm_timer = Layer::kForegroundArmTimer,
    .changespeed = &AppState::changespeed,
    .changeslide = &AppState::changeslide,
    .mx = &AppState::p2mx,
    .my = &AppState::p2my,
    .holdsx = &AppState::holdp2sx,
    .holdsy = &AppState::holdp2sy,
    .bnwon = &AppState::bnwon2,
    .bluron = &AppState::bluron2,
    .cansat = &AppState::cansat2,
    .sat = &AppState::sat2,
    .canblur_name = "canblur2",
    .cansize_name = "cansize2",
    .canchange_down_name = "canchange2",
    .canchange_up_name = "canchange2",
    .cansat_name = "cansat2",
    .canturn_name = "canturn2",
    .turn_name = "turn2",
    .drag_name = "drag2",
    .tsk_name = "tsk2",
    .shared_opacity_flag = true,
    .opacity_down_timer = Layer::kOpacityUpTimer,
    .blured = &AppState::blured2,
    .stretched = &AppState::stretched2,
    .canstretch = &AppState::canstretch2,
    .rotarydegrees = &AppState::rotarydegrees2,
};

// Only a reference to the twin is kept, so the table must outlive the layer.
Layer::Layer(core::App& a, const LayerTwin& twin) : AppComponent(a), m_twin(twin) {}

Layer* Layer::other() const { return engine().find_as<Layer>(m_twin.other); }

void Layer::on_create() {
  display_picture = m_twin.start_picture();
  measuring_picture = std::make_shared<render::Picture>();
  show(display_picture);
  image_index = 0;
  image_speed = 0;
  depth = m_twin.depth;
  uBlur = app.shaders.blurer.uniform("blur");
  pos_uni = app.shaders.sh_hue.uniform("Position");
}

void Layer::on_timer(int n) {
  switch (n) {
    case kOpacityDownTimer:
      // With a shared flag the foreground pauses on canchange4 alone, so this slot changes nothing
      // there.
      if (!m_twin.shared_opacity_flag) canchange3 = 1;
      break;
    case kOpacityUpTimer:
      canchange4 = 1;
      break;
    case kSizeTimer:
      cansize = 1;
      break;
    case kTurnTimer:
      canturn = 1;
      break;
    case kBlurTimer:
      canblur = 1;
      break;
    case kHueTimer:
      cansat = 1;
      break;
    case kAnimationStopTimer:
      image_index = 0;
      image_speed = 0;
      break;
    default:
      // The arm slot differs per layer, so it is compared at run time and cannot be a case label.
      if (n == m_twin.arm_timer) drag = 1;
      break;
  }
}

// The order matters: dragging changes y, relative scaling turns y into a scale, and the sketch
// offsets read the corner that results from both.
void Layer::on_step() {
  animation_control();
  visible = st.lock2 == 0;
  depth = (st.effect == effect::kSketch && st.savechoice == m_twin.on_top_choice) ? core::depth::kOnTop
                                                                                  : m_twin.depth;
  dragging();
  if (st.sclon == 1) relative_scaling();
  if (st.effect == effect::kSketch) sketch_offsets();
}

// Play 0 holds both layers on frame 0, while 2 and 3 touch the edited layer only. Any other value
// leaves frame and speed as they were.
void Layer::animation_control() {
  if (st.play == 0) {
    image_index = 0;
    image_speed = 0;
  } else if (st.play == 2 && edited()) {
    image_speed = st.*m_twin.changespeed;
  } else if (st.play == 3 && edited()) {
    image_index = render::wrap_frame(st.*m_twin.changeslide, image_number());
    image_speed = 0;
  }
}

void Layer::dragging() {
  const engine::Input& in = engine().input();
  int px = in.pointer_x(), py = in.pointer_y();
  Layer* o = other();
  // If the other layer does not exist, it counts as edited whenever this one is not.
  bool other_edited = o ? o->edited() : !edited();
  bool effect_ok =
      (st.effect < effect::kSketch && edited()) || (st.effect == effect::kColorizer && other_edited);
  if (py > core::kTopBarHeight && in.button_held(MouseButton::Left) &&
      st.saveorload == saveorload::kEditing && drag == 1 && effect_ok && covers(px, py)) {
    // Subtracting the grab offset keeps the grabbed point under the pointer: a press at 250 with x
    // at 200 stores 50, so a pointer at 260 gives x 210.
    x = px - st.*m_twin.mx;
    y = py - st.*m_twin.my;
    st.shdg = 1;
    if (auto* menu = engine().find_as<menu::menuselect>(instance::kMenuselect)) {
      menu->image_index = art::menu_frame::kDragging;
      // Set again on every dragging step, so the count starts over for as long as the picture
      // moves.
      menu->set_timer(menu::menuselect::kGuardTimer, 2);
    }
  }
}

void Layer::relative_scaling() {
  // Outside the sketch effect the edited layer follows its y; in it, the other one.
  const double scaled_when = m_twin.edited_when;
  bool scaled = (st.effect < effect::kSketch && st.bfaoo == scaled_when) ||
                (st.effect >= effect::kSketch && st.bfaoo == 1 - scaled_when);
  if (scaled) {
    Layer* o = other();
    // The scale grows with y: a sclrate of 0.005 at y 300 gives 1.5, which a maxscl of 1.2 cuts to
    // 1.2. With toscl nonzero the other layer's y is added first.
    double s = st.toscl == 0 ? st.sclrate * y : st.sclrate * ((o ? o->y : 0) + y);
    if (s > st.maxscl) s = st.maxscl;
    if (s < st.minscl) s = st.minscl;
    xscale = yscale = s;
    tsk1 = s;
  } else {
    // The layer that is not scaled returns to its held scales on each step, so a scale set
    // elsewhere lasts only if the held fields change too.
    if (xscale != st.*m_twin.holdsx) xscale = st.*m_twin.holdsx;
    if (yscale != st.*m_twin.holdsy) yscale = st.*m_twin.holdsy;
  }
}

void Layer::sketch_offsets() {
  Layer* o = other();
  // While either of these exists, wabtx7 and wabty7 keep their last values.
  bool picker_or_sheet = engine().exists(instance::kColorchart) || engine().exists(instance::kDrawingsheet);
  if (!picker_or_sheet && st.savechoice == m_twin.offset7_choice && o) {
    st.wabtx7 = std::round(left() - o->left());
    st.wabty7 = std::round(top() - o->top());
  }
  if (st.savechoice == m_twin.own_corner_choice) {
    // Rounded first, then moved out by one pixel: a left edge at 40.6 becomes 41 and is stored as
    // 40.
    st.wabtx = std::round(left()) - 1;
    st.wabty = std::round(top()) - 1;
  }
  if (m_twin.zero_on_whole_canvas && st.savechoice == savechoice::kCanvas) st.wabtx = st.wabty = 0;
}

// Only the conditions are checked here, not whether the pointer is on the picture; dragging()
// tests that on each step. The sketch branch ignores saveorload but needs curse to be 0.
void Layer::on_pointer_pressed(MouseButton b) {
  if (b != MouseButton::Left) return;
  const engine::Input& in = engine().input();
  if (in.pointer_y() <= core::kTopBarHeight) return;
  Layer* o = other();
  bool other_edited = o ? o->edited() : !edited();
  bool ok = (st.effect < effect::kSketch && edited() && st.saveorload == saveorload::kEditing) ||
            (st.effect == effect::kSketch && st.curse == 0 && st.savechoice == m_twin.on_top_choice) ||
            (st.effect == effect::kColorizer && other_edited && st.saveorload == saveorload::kEditing);
  if (!ok) return;
  st.*m_twin.mx = in.pointer_x() - x;
  st.*m_twin.my = in.pointer_y() - y;
  set_timer(m_twin.arm_timer, 1);
}

void Layer::on_pointer_released(MouseButton b) {
  if (b == MouseButton::Left) drag = 0;
}

// Tests the same three flags as draw_through_shaders(), so a shader added to one must be added to
// the other.
bool Layer::shaded() const {
  return st.*m_twin.bnwon == 1 || st.*m_twin.bluron == 1 || st.*m_twin.cansat == 1;
}

// The passes are not chained: each calls draw afresh, so a later pass paints over the earlier ones
// instead of filtering their result.
void Layer::draw_through_shaders(render::Renderer& r, const std::function<void()>& draw) const {
  render::Shaders& sh = app.shaders;
  auto through = [&](render::Shader& s) {
    r.set_shader(&s);
    draw();
    r.reset_shader();
  };
  if (st.*m_twin.bnwon == 1) through(sh.bnwer);
  if (st.*m_twin.bluron == 1) {
    // The uniform must be set before the pass, because the draw happens inside through().
    sh.blurer.set_uniform(static_cast<int>(uBlur), vBlur);
    through(sh.blurer);
  }
  if (st.*m_twin.cansat == 1) {
    sh.sh_hue.set_uniform(static_cast<int>(pos_uni), st.*m_twin.sat);
    through(sh.sh_hue);
  }
}

void Layer::on_draw() {
  render::Renderer& r = engine().renderer();
  const bool bnw = st.*m_twin.bnwon == 1, blur = st.*m_twin.bluron == 1;
  const double stretchy = st.stretchy;
  draw_through_shaders(r, [this] { normal_draw(); });
  // Without the hue shift, a plain draw where the rules call for one.
  if (st.*m_twin.cansat != 1) {
    // With greyscale or blur on, a plain draw would cover the shaded picture, so most cases below
    // require both to be off.
    const bool no_shader = !blur && !bnw;
    // A cut counts only along the mode's own axis: top and bottom look at ytscl, right and left at
    // xtscl. At top with ytscl 0.8 it is true, whatever xtscl holds.
    const bool cut =
        edited() &&
        (((same(stretchy, stretch::kTop) || same(stretchy, stretch::kBtm)) && !same(st.ytscl, 1)) ||
         ((same(stretchy, stretch::kRight) || same(stretchy, stretch::kLeft)) && !same(st.xtscl, 1)));
    // In the stretch effect an edited layer in an edge mode with both shares at 1 is left out
    // here, since the four-corner draw below shows it.
    if ((no_shader && st.effect != effect::kStretch) ||
        (no_shader && st.effect == effect::kStretch && stretchy < stretch::kTop) || cut ||
        (no_shader && st.effect == effect::kStretch && !edited()))
      normal_draw();
  }
  // The four-corner draw of an edge mode without a cut.
  if (edited() && st.effect == effect::kStretch && stretchy > stretch::kHeight && same(st.xtscl, 1) &&
      same(st.ytscl, 1))
    four_corner_draw();
}

void Layer::normal_draw() { draw_self(); }

// p is left, top, right, bottom; c holds x, y pairs clockwise from the top left. Corners slide
// only along their edge: in top mode, a box 0, 0, 100, 80 with c[0] at 10 and c[2] at 90 gives
// (10,0), (90,0), (100,80), (0,80).
std::optional<std::array<render::PointF, 4>> edge_quad(int mode, const double* p, const double* c) {
  switch (mode) {
    case stretch::kTop:  // only the moved edge's two corners come from tce
      return std::array<render::PointF, 4>{{{c[0], p[1]}, {c[2], p[1]}, {p[2], p[3]}, {p[0], p[3]}}};
    case stretch::kRight:
      return std::array<render::PointF, 4>{{{p[0], p[1]}, {p[2], c[3]}, {p[2], c[5]}, {p[0], p[3]}}};
    case stretch::kBtm:
      return std::array<render::PointF, 4>{{{p[0], p[1]}, {p[2], p[1]}, {c[4], p[3]}, {c[6], p[3]}}};
    case stretch::kLeft:
      return std::array<render::PointF, 4>{{{p[0], c[1]}, {p[2], p[1]}, {p[2], p[3]}, {p[0], c[7]}}};
    default:
      return std::nullopt;
  }
}

void Layer::four_corner_draw() {
  if (!sprite) return;
  // stretchy is a double, so it is rounded to match the integer cases; a mode without a quad draws
  // nothing.
  auto k = edge_quad(static_cast<int>(std::lround(st.stretchy)), st.tpos, st.tce);
  if (k) engine().renderer().draw_picture_quad(*sprite, 0, k->data(), 1);
}

void Layer::describe(engine::FieldList& out) {
  out.add(m_twin.canblur_name, canblur);
  out.add(m_twin.cansize_name, cansize);
  // Both directions carry one name when the flag is shared, so only canchange4 is listed, which
  // avoids a duplicate entry.
  if (m_twin.shared_opacity_flag) {
    out.add(m_twin.canchange_up_name, canchange4);
  } else {
    out.add(m_twin.canchange_down_name, canchange3);
    out.add(m_twin.canchange_up_name, canchange4);
  }
  out.add(m_twin.cansat_name, cansat);
  out.add(m_twin.canturn_name, canturn);
  out.add(m_twin.turn_name, turn);
  out.add(m_twin.drag_name, drag);
  out.add("vBlur", vBlur);
  out.add("uBlur", uBlur);
  out.add("pos_uni", pos_uni);
  out.add(m_twin.tsk_name, tsk1);
}

}  // namespace layers
