/*
 * Maps the pointer on a strip in the top bar to edits of the pictures, the sketch, the colorizer
 * and the settings, with st.effect choosing the target. Held cells 1 to 4 pass a repeat delay and
 * reach held_sideways or held_up_down; a fresh press on cells 3 to 7 goes to pressed. Many actions
 * share the guard adj: pause clears it and a timer opens it again. Letting go can bake an edge cut
 * and brings back the idle frame. Dialog answers arrive in on_async, which can start the export
 * timer, and that one starts the notice timer.
 */
#include "saving/dctrl.h"

#include <cmath>
#include <iterator>

#include "art/art.h"
#include "core/instances.h"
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

using platform::MouseButton;

namespace {

// The arrow a held cell (1 to 4) stands in for.
layers::Layer::Arrow arrow_of(int cell) {
  using A = layers::Layer::Arrow;
  // Any value other than 1 to 3 comes out as Down, so callers must have checked that the cell is
  // one of the four arrows.
  return cell == dctrl::kLeft    ? A::Left
         : cell == dctrl::kRight ? A::Right
         : cell == dctrl::kUp    ? A::Up
                                 : A::Down;
}

}  // namespace

int dctrl::cell_at(double px, double py) const {
  if (py > core::kTopBarHeight) return kNoCell;
  const double dx = px - x;
  // The table counts from 0 and the cells from 1, hence c + 1. A point exactly on `after` is
  // outside the cell and one exactly on `last` is inside, so two cells that share an edge cannot
  // both claim it.
  for (int c = 0; c < static_cast<int>(std::size(art::kStripCells)); ++c)
    if (dx > art::kStripCells[c].after && dx <= art::kStripCells[c].last) return c + 1;
  return kNoCell;
}

void dctrl::describe(engine::FieldList& out) {
  out.add("adj", adj);
  out.add("fldr", m_save.fldr);
}

// Gives the background when bfaoo is 1 and the foreground otherwise. The result is null when that
// picture does not exist, so the held rows test it before use.
layers::Layer* dctrl::edited_layer() const {
  return engine().find_as<layers::Layer>(st.bfaoo == 1 ? instance::kBasePicture : instance::kPicture1);
}

layers::Layer* dctrl::positioned_layer() const {
  const char* moved = st.savechoice == savechoice::kBackArea   ? instance::kPicture1
                      : st.savechoice == savechoice::kForeArea ? instance::kBasePicture
                                                               : nullptr;
  return moved ? engine().find_as<layers::Layer>(moved) : nullptr;
}

// The held rows and the pressed cells look at the same adj, so a step in one also holds back the
// other until the timer fires.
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

// Any lock other than 0 hides the strip. Code that sets st.lock back to 0 need not touch `visible`
// itself, since the next step does it.
void dctrl::on_step() { visible = st.lock == 0; }

void dctrl::on_pointer_held(MouseButton b) {
  if (b != MouseButton::Left) return;
  const engine::Input& in = engine().input();
  const int cell = cell_at(in.pointer_x(), in.pointer_y());
  if (cell < kLeft || cell > kDown) return;
  image_index = cell;
  // A tap steps once: a held cell steps again only after the repeat delay.
  engine::RepeatDelay& delay = m_held[cell - kLeft];
  const long long press = in.press_number(MouseButton::Left);
  if (!delay.allows(press, engine().frame())) return;
  // The delay is told of a step only when the row reports one. A try refused by a closed guard
  // leaves the delay as it was, so the held cell can try again instead of waiting out the repeat
  // time.
  if (cell <= kRight ? held_sideways(cell) : held_up_down(cell)) delay.acted(press, engine().frame());
}

void dctrl::on_pointer_pressed(MouseButton b) {
  if (b != MouseButton::Left) return;
  const engine::Input& in = engine().input();
  const int cell = cell_at(in.pointer_x(), in.pointer_y());
  // Left and Right have no press action. Up and Down are handled here as well as in
  // on_pointer_held, because the colorizer's palette steps once per press while their other uses
  // repeat.
  if (cell >= kUp) pressed(cell);
}

void dctrl::on_pointer_released(MouseButton b) {
  if (b != MouseButton::Left) return;
  const engine::Input& in = engine().input();
  const int cell = cell_at(in.pointer_x(), in.pointer_y());
  // The stretch switch of the layer being edited, since each of the two has its own. The bake
  // below also needs a cut to exist (xtscl or ytscl not 0) and no kSplitrap already at work.
  const double on = st.bfaoo == 1 ? st.canstretch : st.canstretch2;
  // An edge mode cut by Left and Right is baked once the cell is let go, unless its press was taken back.
  if (!in.press_cancelled() && (cell == kLeft || cell == kRight) && st.saveorload == saveorload::kEditing &&
      st.effect == effect::kStretch && on == 1 && st.stretchy > stretch::kHeight &&
      (st.xtscl != 0 || st.ytscl != 0) && !engine().exists(instance::kSplitrap))
    engine().create(instance::kSplitrap, 0, 0);
  // Runs for a left release anywhere, even off the strip, so a cell's frame does not stay lit when
  // the pointer slid away before letting go.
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
      // The text is kept in a member because the notice is shown by a later timer, two frames on.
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

bool dctrl::held_sideways(int cell) {
  const bool left = cell == kLeft;
  const layers::Layer::Arrow arrow = arrow_of(cell);
  layers::Layer* layer = edited_layer();
  engine::Engine& e = engine();
  switch (static_cast<int>(st.effect)) {
    case effect::kStretch:
      return layer && stretch_sideways(cell, *layer);
    case effect::kRotate:
      // No rotation switch is needed here, unlike the keys.
      if (adj != 1 || !layer) return false;
      layer->step_turn(arrow);
      pause(2);
      return true;
    case effect::kSketch: {
      layers::Layer* moved = positioned_layer();
      if (moved) moved->sketch_move(arrow);
      return moved != nullptr;
    }
    case effect::kColorizer: {
      auto* colorizer = e.find_as<tools::colbnw>(instance::kColbnw);
      if (!colorizer) return false;
      colorizer->step_level(left ? tools::colbnw::Way::Less : tools::colbnw::Way::More);
      st.cent = 0;
      return true;
    }
    case effect::kSettings:
      if (st.setsel != 4) return false;
      // Left and Right set a fixed value, so holding the cell does not flip it back and forth; the
      // toggle for this row is in confirm.
      st.stamp = left ? 0 : 1;
      return true;
    default:
      return false;
  }
}

bool dctrl::stretch_sideways(int cell, layers::Layer& layer) {
  const double on = st.bfaoo == 1 ? st.canstretch : st.canstretch2;
  // The layer's own cansize is the guard here, not adj, so this row does not pause the strip. It
  // is cleared after each cut and the layer's size timer is started for 2 frames.
  if (st.saveorload != saveorload::kEditing || on != 1 || layer.cansize != 1) return false;
  layer.step_cut(static_cast<int>(std::lround(st.stretchy)), arrow_of(cell));
  layer.cansize = 0;
  layer.set_timer(layers::Layer::kSizeTimer, 2);
  return true;
}

// ---- Held cells 3 and 4 (Up, Down) ----

bool dctrl::held_up_down(int cell) {
  const bool up = cell == kUp;
  const layers::Layer::Arrow arrow = arrow_of(cell);
  layers::Layer* layer = edited_layer();
  engine::Engine& e = engine();
  const bool editing = st.saveorload == saveorload::kEditing;
  switch (static_cast<int>(st.effect)) {
    case effect::kBlur:
      // The layer test must come before the last one, which goes through the pointer: twin() tells
      // which field of st holds this layer's switch. The hue row below relies on the same order.
      if (adj != 1 || !editing || !layer || st.*layer->twin().bluron != 1) return false;
      layer->step_blur(arrow);
      pause(2);
      return true;
    case effect::kStretch:
      return adj == 1 && editing && layer && stretch_up_down(cell, *layer);
    case effect::kAlpha:
      if (adj != 1 || !editing || !layer) return false;
      layer->step_opacity(arrow);
      pause(2);
      return true;
    case effect::kHueShift:
      if (adj != 1 || !editing || !layer || st.*layer->twin().cansat != 1) return false;
      layer->step_hue(arrow);
      pause(2);
      return true;
    case effect::kSketch: {
      // The pen width counts as a step only when it changed: the row also
      // pauses while the sheet's own pause holds the width.
      bool stepped = false;
      auto* sheet = e.find_as<tools::drawingsheet>(instance::kDrawingsheet);
      // Down needs a width above 1, so a width of 2 can go to 1 and no further. Up has no limit
      // here.
      if (adj == 1 && st.curse == 2 && sheet && st.sclon == 0 && (up || st.wideload > 1)) {
        if (sheet->pensizeadjust == 1) {
          st.wideload += up ? 1 : -1;
          sheet->pensizeadjust = 0;
          // The sheet's pause of 5 frames outlasts the row's 2, so the sheet sets the pace at
          // which the width changes.
          sheet->set_timer(tools::drawingsheet::kPenSizeTimer, 5);
          stepped = true;
        }
        pause(2);
      }
      // The positioned picture moves without a pause.
      if (layers::Layer* moved = positioned_layer()) {
        moved->sketch_move(arrow);
        stepped = true;
      }
      return stepped;
    }
    case effect::kManual: {
      auto* overlay = e.find_as<menu::watcher>(instance::kWatcher);
      if (adj != 1 || st.infoman != 1 || !overlay) return false;
      // Down scrolls the page on by 5, up brings it back by 3.
      const double before = overlay->y;
      // The limit is tested before the move, not after it: from -5, Up gives -2, then 1, and stops
      // there because 1 is no longer below 0.
      if (up && overlay->y < 0) overlay->y += 3;
      if (!up && overlay->y > menu::watcher::kScrollEnd) overlay->y -= 5;
      pause(2);
      // At either end the page stays put, and the held cell then reports no step although the
      // pause has been set.
      return overlay->y != before;
    }
    case effect::kSettings: {
      auto* overlay = e.find_as<menu::watcher>(instance::kWatcher);
      if (adj != 1 || st.infoman != 1 || !overlay || overlay->arrow != 1) return false;
      settings_row(cell);
      return true;
    }
    default:
      return false;
  }
}

bool dctrl::stretch_up_down(int cell, layers::Layer& layer) {
  const double on = st.bfaoo == 1 ? st.canstretch : st.canstretch2;
  if (on != 1) return false;
  // Applies to all modes, so a layer that cannot shrink refuses Down for the corners too. Up is
  // not held back.
  if (cell == kDown && !layer.can_shrink()) return false;
  const int mode = static_cast<int>(std::lround(st.stretchy));
  // The range test and the split below compare mode numbers, so the stretch constants must keep
  // their order: the scaling modes up to kHeight, then the edge modes up to kLeft.
  if (mode < stretch::kSize || mode > stretch::kLeft) return false;
  // No nudge of the position, no shown percentage in the edge modes, and the
  // corners move the other way round from the keys: Up outward.
  if (mode <= stretch::kHeight)
    layer.step_scale(mode, arrow_of(cell), layers::Layer::Nudge::No);
  else
    layer.move_corners(mode, cell == kUp ? layers::Layer::Corners::Outward : layers::Layer::Corners::Inward);
  pause(2);
  return true;
}

void dctrl::settings_row(int cell) {
  engine::Engine& e = engine();
  if (auto* overlay = e.find_as<menu::watcher>(instance::kWatcher))
    overlay->step_settings_row(cell == kUp ? menu::watcher::RowStep::Up : menu::watcher::RowStep::Down);
  // setsel is read after the overlay's step, so the test below sees the value that call leaves
  // behind.
  pause(2);
  // On the scale row the panel's chosen value steps with the cell.
  if (st.setsel == 5)
    if (auto* panel = e.find_as<tools::scaler>(instance::kScaler)) panel->step_value(cell == kUp ? +1 : -1);
}

// ---- Pressed cells ----

void dctrl::pressed(int cell) {
  engine::Engine& e = engine();
  // Up and Down got their frame in on_pointer_held. Cells 5 to 7 show theirs even when the action
  // is refused, and the release clears it.
  if (cell >= kPicker) image_index = cell;
  switch (cell) {
    case kUp:
    case kDown: {
      auto* colorizer = e.find_as<tools::colbnw>(instance::kColbnw);
      if (adj != 1 || st.effect != effect::kColorizer || !colorizer) break;
      colorizer->step_palette(cell == kUp ? tools::colbnw::Way::More : tools::colbnw::Way::Less);
      pause_press();
      break;
    }
    case kPicker:
      // droidraw is 0 with no sketch under way, 1 while a colour is picked and 2 once confirm
      // starts the drawing. Only 0 lets a pick begin, and end_sketch returns to it.
      if (adj != 1 || st.effect != effect::kSketch || st.droidraw != 0) break;
      // Colour picking for the pen begins.
      st.curse = 3;
      st.penset = 0;
      if (!e.exists(instance::kCurserObj)) e.create(instance::kCurserObj, x, y);
      if (!e.exists(instance::kColorchart)) e.create(instance::kColorchart, 0, core::kTopBarHeight);
      st.droidraw = 1;
      pause_press();
      set_timer(kPenTimer, 30);
      break;
    case kConfirm:
      confirm();
      break;
    case kEnd:
      if (adj == 1 && st.effect == effect::kSketch && e.exists(instance::kCurserObj)) end_sketch();
      break;
    default:
      break;
  }
}

// The blocks are tried in turn, not as alternatives. One that calls pause_press clears adj, which
// shuts the later blocks that test it; the colorizer's save does not test adj and can still run.
void dctrl::confirm() {
  engine::Engine& e = engine();
  // A load bar open: it goes (the load mode stays until the load button ends it).
  if (adj == 1 && (st.saveorload == saveorload::kLoadFore || st.saveorload == saveorload::kLoadBack)) {
    e.destroy_all(instance::kCamera);
    pause_press();
  }
  // The pen takes the picked colour, below the top bar, and drawing begins.
  engine::Component* picker = e.find(instance::kCurserObj);
  // The point where the picker reads must lie below the bar: with a bar 32 high, at 33 or more.
  // Otherwise this press, made on the strip itself, could take a colour from the bar.
  if (adj == 1 && st.effect == effect::kSketch && st.droidraw == 1 && st.curse == 3 && picker &&
      picker->y + tools::curser_obj::kReadBelow >= core::kTopBarHeight + 1) {
    st.curse = 2;
    st.lineset = 0;
    st.penset = 0;
    st.droidraw = 2;
    if (!e.exists(instance::kDrawingsheet)) e.create(instance::kDrawingsheet, 0, 0);
    pause_press();
  }
  // The colorized picture is saved (no pause of its own).
  auto* colorizer = e.find_as<tools::colbnw>(instance::kColbnw);
  if (st.effect == effect::kColorizer && colorizer && st.snshop == 1 && colorizer->wkg == 0) {
    // The count for the edited layer goes up before the save timer is set, so the colorizer's
    // timer finds the new number.
    if (st.bfaoo == 1)
      st.inc1 += 1;
    else
      st.inc2 += 1;
    colorizer->set_timer(tools::colbnw::kSaveTimer, 1);
    colorizer->shsv = 1;
    colorizer->set_timer(tools::colbnw::kSavedNoticeTimer, 20);
  }
  if (adj != 1 || st.effect != effect::kSettings) return;
  auto* menu_box = e.find_as<menu::menuselect>(instance::kMenuselect);
  auto* overlay = e.find_as<menu::watcher>(instance::kWatcher);
  if (st.setsel == 0) {
    // The save folder is to be named.
    m_save.ask_folder_name(app);
    pause_press();
  } else if (st.infoman == 1 && st.setsel == 1) {
    // The picked colour becomes the room's background.
    const render::Colour picked = tools::picked_colour(st);
    e.set_background(picked);
    st.txtcol = tools::text_color(picked);
    e.destroy_all(instance::kColorchart);
    e.destroy_all(instance::kFiller);
    e.destroy_all(instance::kCurserObj);
    tools::show_pointer(app, tools::Pointer::Normal);
    pause_press();
  } else if (st.setsel == 4) {
    // The value flips only while the menu's can_effect is open, but the pause and the menu's timer
    // are set either way.
    if (menu_box && menu_box->can_effect == 1) {
      st.stamp = st.stamp == 1 ? 0 : 1;
      menu_box->can_effect = 0;
    }
    pause_press();
    if (menu_box) menu_box->set_timer(menu::menuselect::kEntryGuardTimer, 10);
  } else if (st.setsel == 5 && e.exists(instance::kBasePicture) && e.exists(instance::kPicture1) && overlay &&
             overlay->canpick == 1) {
    // Confirm works as a switch for the scale panel: relscl and the panel's existence change
    // together, and the exists test keeps a second panel from being made.
    if (st.relscl == 0) {
      st.relscl = 1;
      if (!e.exists(instance::kScaler)) e.create(instance::kScaler, 0, 100);
    } else {
      st.relscl = 0;
      e.destroy_all(instance::kScaler);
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
  // Both surfaces are emptied while the sheet can still be found; it is destroyed further down.
  if (auto* sheet = e.find_as<tools::drawingsheet>(instance::kDrawingsheet))
    sheet->sur1.reset(), sheet->sur2.reset();
  tools::count_sketch(app, tools::CountFile::Write);
  // (Lines drawn on the computer screen exist on the desktop only: candraw stays 0 here.)
  st.droidraw = 0;
  e.destroy_all(instance::kFiller);
  e.destroy_all(instance::kCurserObj);
  e.destroy_all(instance::kDrawingsheet);
  tools::show_pointer(app, tools::Pointer::Normal);
  pause_press();
}

// ---- Text-input answers ----

void dctrl::on_async(const platform::AsyncResult& r) {
  if (r.kind != platform::AsyncResult::Kind::TextInput) return;
  // The folder and the picture first; the count sees what they changed.
  if (m_save.answer(app, r) == TouchSave::Next::Export) set_timer(kExportTimer, 2);
  // The number is taken only from an accepted answer in a load mode. Text without digits leaves
  // getnum unchanged.
  if (r.accepted && st.ctimg == 1 &&
      (st.saveorload == saveorload::kLoadFore || st.saveorload == saveorload::kLoadBack) &&
      !core::digits_of(r.text).empty())
    if (auto n = core::leading_number(r.text)) st.getnum = *n;
}

}  // namespace saving
