#include "saving/dctrl.h"

#include <cmath>

#include "art/art.h"
#include "core/layout.h"
#include "core/numbers.h"
#include "core/typed_text.h"
#include "layers/layer.h"
#include "menu/menuselect.h"
#include "menu/watcher.h"
#include "tools/colbnw.h"
#include "tools/curser_obj.h"
#include "tools/drawingsheet.h"
#include "tools/scaler.h"
#include "tools/text_color.h"

namespace saving {

using core::above;
using core::below;
using platform::MouseButton;

namespace {

// Each cell's x range from the strip's x: above the first value, up to the second.
constexpr double kCells[7][2] = {{0, 30}, {31, 62}, {63, 94}, {95, 126}, {127, 158}, {160, 190}, {192, 222}};

// Puts a value that rounding left just beside a bound onto it.
double snapped(double v, double lo, double hi) {
  if (core::same(v, lo)) return lo;
  if (core::same(v, hi)) return hi;
  return v;
}

}  // namespace

int dctrl::cell_at(double px, double py) const {
  if (py > core::kTopBarHeight) return kNoCell;
  const double dx = px - x;
  for (int c = 0; c < 7; ++c)
    if (dx > kCells[c][0] && dx <= kCells[c][1]) return c + 1;
  return kNoCell;
}

void dctrl::describe(engine::FieldList& out) {
  out.add("adj", adj);
  out.add("fldr", m_save.fldr);
}

layers::Layer* dctrl::edited_layer() const {
  return engine().find_as<layers::Layer>(st.bfaoo == 1 ? "base_picture" : "picture1");
}

void dctrl::pause(int frames) {
  adj = 0;
  set_timer(kAdjTimer, frames);
}

// ---- Handlers ----

void dctrl::on_create() {
  adj = 1;
  sprite = art::touch_strip_picture();
  image_speed = 0;
  image_index = 0;
  depth = core::depth::kBarButtons;
}

void dctrl::on_step() { visible = st.lock == 0; }

void dctrl::on_pointer_held(MouseButton b) {
  if (b != MouseButton::Left) return;
  const engine::Input& in = engine().input();
  const int cell = cell_at(in.pointer_x(), in.pointer_y());
  if (cell < kLeft || cell > kDown) return;
  image_index = cell;
  if (cell <= kRight)
    held_sideways(cell);
  else
    held_up_down(cell);
}

void dctrl::on_pointer_pressed(MouseButton b) {
  if (b != MouseButton::Left) return;
  const engine::Input& in = engine().input();
  const int cell = cell_at(in.pointer_x(), in.pointer_y());
  if (cell >= kUp) pressed(cell);
}

void dctrl::on_pointer_released(MouseButton b) {
  if (b != MouseButton::Left) return;
  const engine::Input& in = engine().input();
  const int cell = cell_at(in.pointer_x(), in.pointer_y());
  const double on = st.bfaoo == 1 ? st.canstretch : st.canstretch2;
  // An edge mode cut by Left and Right is baked once the cell is let go.
  if ((cell == kLeft || cell == kRight) && st.saveorload == 0 && st.effect == effect::kStretch && on == 1 &&
      st.stretchy > stretch::kHeight && (st.xtscl != 0 || st.ytscl != 0) && !engine().exists("splitrap"))
    engine().create("splitrap", 0, 0);
  set_timer(kFrameTimer, 2);
}

void dctrl::on_timer(int n) {
  switch (n) {
    case kAdjTimer:
      adj = 1;
      break;
    case kPenTimer:
      st.droidraw = 1;
      break;
    case kFrameTimer:
      image_index = 0;
      break;
    case kExportTimer:
      m_notice = m_save.export_picture(app);
      set_timer(kToastTimer, 2);
      break;
    case kToastTimer:
      if (app.services.system) app.services.system->toast(m_notice);
      break;
    default:
      break;
  }
}

// ---- Held cells 1 and 2 (Left, Right) ----

void dctrl::held_sideways(int cell) {
  const bool left = cell == kLeft;
  layers::Layer* layer = edited_layer();
  engine::Engine& e = engine();
  switch (static_cast<int>(st.effect)) {
    case effect::kStretch:
      if (layer) stretch_sideways(cell, *layer);
      break;
    case effect::kRotate: {
      if (adj != 1 || !layer) break;
      // No rotation switch is needed here, unlike the keys.
      if (left) {
        layer->angle += 1;
        if (layer->angle >= 360 - core::kTolerance) layer->angle = 0;
      } else {
        layer->angle -= 1;
        if (layer->angle < -core::kTolerance) layer->angle = 359;
      }
      st.*layer->twin().rotarydegrees = -layer->angle;
      pause(2);
      break;
    }
    case effect::kSketch: {
      const char* moved = st.savechoice == 6 ? "picture1" : st.savechoice == 7 ? "base_picture" : nullptr;
      if (engine::Component* c = moved ? e.find(moved) : nullptr) c->x += left ? -3 : 3;
      break;
    }
    case effect::kColorizer: {
      auto* colorizer = e.find_as<tools::colbnw>("colbnw");
      if (!colorizer) break;
      if (left && st.trim >= 15) st.trim -= 15;
      if (!left && st.trim <= 240) st.trim += 15;
      colorizer->wkg = 1;
      colorizer->donz = 0;
      st.cent = 0;
      break;
    }
    case effect::kSettings:
      if (st.setsel == 4) st.stamp = left ? 0 : 1;
      break;
    default:
      break;
  }
}

void dctrl::stretch_sideways(int cell, layers::Layer& layer) {
  const double on = st.bfaoo == 1 ? st.canstretch : st.canstretch2;
  if (st.saveorload != 0 || on != 1 || layer.cansize != 1) return;
  const int mode = static_cast<int>(std::lround(st.stretchy));
  const double d = cell == kLeft ? -0.01 : 0.01;
  if (mode >= stretch::kTop && mode <= stretch::kLeft) {
    // The baker's strip no longer matches the share about to change.
    engine().destroy_all("splitrap");
    const bool rows = mode == stretch::kTop || mode == stretch::kBtm;
    double& share = rows ? st.ytscl : st.xtscl;
    if ((d < 0 && above(share, 0)) || (d > 0 && below(share, 1))) share += d;
    share = snapped(share, 0, 1);
    (rows ? st.ih : st.iw) = share * 100;
  }
  layer.cansize = 0;
  layer.set_timer(layers::Layer::kSizeTimer, 2);
}

// ---- Held cells 3 and 4 (Up, Down) ----

void dctrl::held_up_down(int cell) {
  const bool up = cell == kUp;
  layers::Layer* layer = edited_layer();
  engine::Engine& e = engine();
  const bool editing = st.saveorload == 0;
  switch (static_cast<int>(st.effect)) {
    case effect::kBlur: {
      if (adj != 1 || !editing || !layer || st.*layer->twin().bluron != 1) break;
      double& v = layer->vBlur;
      if (up && above(v, 100)) v -= 5;
      if (!up && below(v, 1000)) v += 5;
      st.*layer->twin().blured = v - v * 0.01;
      pause(2);
      break;
    }
    case effect::kStretch:
      if (adj == 1 && editing && layer) stretch_up_down(cell, *layer);
      break;
    case effect::kAlpha:
      if (adj != 1 || !editing || !layer) break;
      if (up && below(layer->alpha, 1)) layer->alpha += 0.01;
      if (!up && above(layer->alpha, 0)) layer->alpha -= 0.01;
      layer->alpha = snapped(layer->alpha, 0, 1);
      pause(2);
      break;
    case effect::kHueShift: {
      if (adj != 1 || !editing || !layer || st.*layer->twin().cansat != 1) break;
      double& sat = st.*layer->twin().sat;
      if (up && below(sat, 1)) sat += 0.005;
      if (!up && above(sat, 0)) sat -= 0.005;
      sat = snapped(sat, 0, 1);
      pause(2);
      break;
    }
    case effect::kSketch: {
      auto* sheet = e.find_as<tools::drawingsheet>("drawingsheet");
      if (adj == 1 && st.curse == 2 && sheet && st.sclon == 0 && (up || st.wideload > 1)) {
        if (sheet->pensizeadjust == 1) {
          st.wideload += up ? 1 : -1;
          sheet->pensizeadjust = 0;
          sheet->set_timer(tools::drawingsheet::kPenSizeTimer, 5);
        }
        pause(2);
      }
      // The positioned picture moves without a pause.
      const char* moved = st.savechoice == 6 ? "picture1" : st.savechoice == 7 ? "base_picture" : nullptr;
      if (engine::Component* c = moved ? e.find(moved) : nullptr) c->y += up ? -3 : 3;
      break;
    }
    case effect::kManual: {
      auto* overlay = e.find_as<menu::watcher>("watcher");
      if (adj != 1 || st.infoman != 1 || !overlay) break;
      // Down scrolls the page on by 5, up brings it back by 3.
      if (up && overlay->y < 0) overlay->y += 3;
      if (!up && overlay->y > -1200) overlay->y -= 5;
      pause(2);
      break;
    }
    case effect::kSettings: {
      auto* overlay = e.find_as<menu::watcher>("watcher");
      if (adj == 1 && st.infoman == 1 && overlay && overlay->arrow == 1) settings_row(cell);
      break;
    }
    default:
      break;
  }
}

void dctrl::stretch_up_down(int cell, layers::Layer& layer) {
  const bool up = cell == kUp;
  const double on = st.bfaoo == 1 ? st.canstretch : st.canstretch2;
  if (on != 1) return;
  const double w = layer.sprite_width() * layer.xscale, h = layer.sprite_height() * layer.yscale;
  if (!up && !(above(w, 5) && above(h, 5))) return;
  const int mode = static_cast<int>(std::lround(st.stretchy));
  const double d = up ? 0.01 : -0.01;
  double& shown = st.*layer.twin().stretched;
  double* c = st.tce;
  // Each edge mode moves one pair of corners, the other way round from the keys.
  auto corners = [&](int grows, int shrinks) {
    if (up) {
      c[grows] += 1, c[shrinks] -= 1;
    } else {
      c[shrinks] += 1, c[grows] -= 1;
    }
  };
  switch (mode) {
    case stretch::kSize:
      layer.xscale += d, layer.yscale += d;
      shown = layer.xscale * 100;
      break;
    case stretch::kWidth:
      layer.xscale += d;
      shown = layer.xscale * 100;
      break;
    case stretch::kHeight:
      layer.yscale += d;
      shown = layer.yscale * 100;
      break;
    case stretch::kTop:
      corners(2, 0);
      break;
    case stretch::kRight:
      corners(5, 3);
      break;
    case stretch::kBtm:
      corners(4, 6);
      break;
    case stretch::kLeft:
      corners(7, 1);
      break;
    default:
      return;
  }
  pause(2);
}

void dctrl::settings_row(int cell) {
  engine::Engine& e = engine();
  if (auto* overlay = e.find_as<menu::watcher>("watcher"))
    overlay->step_settings_row(cell == kUp ? menu::watcher::RowStep::Up : menu::watcher::RowStep::Down);
  pause(2);
  // On the scale row the panel's chosen value steps with the cell.
  if (st.setsel == 5)
    if (auto* panel = e.find_as<tools::scaler>("scaler")) panel->step_value(cell == kUp ? +1 : -1);
}

// ---- Pressed cells ----

void dctrl::pressed(int cell) {
  engine::Engine& e = engine();
  if (cell >= kPicker) image_index = cell;
  switch (cell) {
    case kUp:
    case kDown: {
      auto* colorizer = e.find_as<tools::colbnw>("colbnw");
      if (adj != 1 || st.effect != effect::kColorizer || !colorizer) break;
      if (cell == kUp) {
        st.palrgb += 1;
        if (st.palrgb >= 6) st.palrgb = 0;
      } else {
        st.palrgb -= 1;
        if (st.palrgb <= -1) st.palrgb = 5;
      }
      colorizer->wkg = 1;
      colorizer->donz = 0;
      pause_press();
      break;
    }
    case kPicker:
      if (adj != 1 || st.effect != effect::kSketch || st.droidraw != 0) break;
      // Colour picking for the pen begins.
      st.curse = 3;
      st.penset = 0;
      if (!e.exists("curser_obj")) e.create("curser_obj", x, y);
      if (!e.exists("colorchart")) e.create("colorchart", 0, core::kTopBarHeight);
      st.droidraw = 1;
      pause_press();
      set_timer(kPenTimer, 30);
      break;
    case kConfirm:
      confirm();
      break;
    case kEnd:
      if (adj == 1 && st.effect == effect::kSketch && e.exists("curser_obj")) end_sketch();
      break;
    default:
      break;
  }
}

void dctrl::confirm() {
  engine::Engine& e = engine();
  // A load bar open: it goes (the load mode stays until the load button ends it).
  if (adj == 1 && (st.saveorload == 1 || st.saveorload == 2)) {
    e.destroy_all("camera");
    pause_press();
  }
  // The pen takes the picked colour, below the top bar, and drawing begins.
  engine::Component* picker = e.find("curser_obj");
  if (adj == 1 && st.effect == effect::kSketch && st.droidraw == 1 && st.curse == 3 && picker &&
      picker->y + tools::curser_obj::kReadBelow >= core::kTopBarHeight + 1) {
    st.curse = 2;
    st.lineset = 0;
    st.penset = 0;
    st.droidraw = 2;
    if (!e.exists("drawingsheet")) e.create("drawingsheet", 0, 0);
    pause_press();
  }
  // The colorized picture is saved (no pause of its own).
  auto* colorizer = e.find_as<tools::colbnw>("colbnw");
  if (st.effect == effect::kColorizer && colorizer && st.snshop == 1 && colorizer->wkg == 0) {
    if (st.bfaoo == 1)
      st.inc1 += 1;
    else
      st.inc2 += 1;
    colorizer->set_timer(tools::colbnw::kSaveTimer, 1);
    colorizer->shsv = 1;
    colorizer->set_timer(tools::colbnw::kSavedNoticeTimer, 20);
  }
  if (adj != 1 || st.effect != effect::kSettings) return;
  auto* menu_box = e.find_as<menu::menuselect>("menuselect");
  auto* overlay = e.find_as<menu::watcher>("watcher");
  if (st.setsel == 0) {
    // The save folder is to be named.
    m_save.ask_folder_name(app);
    pause_press();
  } else if (st.infoman == 1 && st.setsel == 1) {
    // The picked colour becomes the room's background.
    const render::Colour picked = tools::picked_colour(st);
    e.set_background(picked);
    st.txtcol = tools::text_color(picked);
    e.destroy_all("colorchart");
    e.destroy_all("filler");
    e.destroy_all("curser_obj");
    tools::show_pointer(app, tools::Pointer::Normal);
    pause_press();
  } else if (st.setsel == 4) {
    if (menu_box && menu_box->can_effect == 1) {
      st.stamp = st.stamp == 1 ? 0 : 1;
      menu_box->can_effect = 0;
    }
    pause_press();
    if (menu_box) menu_box->set_timer(menu::menuselect::kEntryGuardTimer, 10);
  } else if (st.setsel == 5 && e.exists("base_picture") && e.exists("picture1") && overlay &&
             overlay->canpick == 1) {
    if (st.relscl == 0) {
      st.relscl = 1;
      if (!e.exists("scaler")) e.create("scaler", 0, 100);
    } else {
      st.relscl = 0;
      e.destroy_all("scaler");
    }
    overlay->canpick = 0;
    overlay->set_timer(menu::watcher::kPanelTimer, 15);
    pause_press();
    if (menu_box) menu_box->set_timer(menu::menuselect::kEntryGuardTimer, 10);
  }
}

void dctrl::end_sketch() {
  engine::Engine& e = engine();
  st.penset = 0;
  st.lock = 0;
  st.lock2 = 0;
  if (auto* sheet = e.find_as<tools::drawingsheet>("drawingsheet")) sheet->sur1.reset(), sheet->sur2.reset();
  tools::count_sketch(app, tools::CountFile::Write);
  // (Lines drawn on the computer screen exist on the desktop only: candraw stays 0 here.)
  st.droidraw = 0;
  e.destroy_all("filler");
  e.destroy_all("curser_obj");
  e.destroy_all("drawingsheet");
  tools::show_pointer(app, tools::Pointer::Normal);
  pause_press();
}

// ---- Text-input answers ----

void dctrl::on_async(const platform::AsyncResult& r) {
  if (r.kind != platform::AsyncResult::Kind::TextInput) return;
  // The folder and the picture first; the count sees what they changed.
  if (m_save.answer(app, r) == TouchSave::Next::Export) set_timer(kExportTimer, 2);
  if (r.accepted && st.ctimg == 1 && (st.saveorload == 1 || st.saveorload == 2) &&
      !core::digits_of(r.text).empty())
    if (auto n = core::leading_number(r.text)) st.getnum = *n;
}

}  // namespace saving
