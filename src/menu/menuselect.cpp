#include "menu/menuselect.h"

#include <cassert>
#include <cmath>

#include "art/art.h"
#include "core/instances.h"
#include "core/layout.h"
#include "layers/layer.h"
#include "menu/nummon.h"
#include "menu/pages.h"
#include "platform/keys.h"
#include "tools/colbnw.h"
#include "tools/drawingsheet.h"

namespace menu {

using platform::MouseButton;

namespace {

bool in_range(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Moves the origin of a layer's picture, which is the layer's own.
void put_origin(engine::Component& layer, double xorigin, double yorigin) {
  render::Picture* p = layer.own_picture();
  assert(p && "a layer shows its pictures through show(), so they are its own to change");
  p->xorigin = xorigin, p->yorigin = yorigin;
}

// The window and its drawing surface during on-screen sketching, and otherwise.
constexpr platform::Size kSketchStrip{core::kRoomWidth, core::kSketchStripHeight};
constexpr platform::Size kNormalWindow{core::kRoomWidth, core::kRoomHeight};

}  // namespace

void menuselect::on_create() {
  sprite = art::menu_picture();
  image_index = art::menu_frame::kEmpty;
  image_speed = 0;
  depth = core::depth::kBarButtons;
}

void menuselect::accept(int frames) {
  can_effect = 0;
  set_timer(kGuardTimer, frames);
}

void menuselect::describe(engine::FieldList& out) {
  out.add("can_effect", can_effect);
  out.add("mousxy", mousxy);
  out.add("i", i);
  out.add("offx", offx);
  out.add("offy", offy);
}

void menuselect::restore_pointer() {
  if (!app.services.window) return;
  app.services.window->set_cursor(platform::CursorShape::Crosshair);
  app.services.window->set_cursor_picture(art::normal_pointer_picture());
}

// ---- Press on the menu ----

void menuselect::on_pointer_pressed(MouseButton b) {
  if (b != MouseButton::Left) return;
  const engine::Input& in = engine().input();
  const double px = in.pointer_x(), py = in.pointer_y();
  if (in_range(px, x, x + 32) && in_range(py, y, y + 32) && st.effect > effect::kNone && can_effect == 1)
    step(Direction::Left);
  if (in_range(px, x + 128, x + 160) && in_range(py, y, y + 32) && st.effect < effect::kHomepage &&
      can_effect == 1)
    step(Direction::Right);
  // Whether the press landed in the middle box.
  if (in_range(px, x + 32, x + 128) && in_range(py, y, y + 32))
    mousxy = 1;
  else if (py <= y + 32 && (px < x + 32 || px > x + 128))
    mousxy = 0;
  // Every action needs the guard open, so a press that has just stepped does nothing here.
  if (mousxy == 1 && engine().exists(instance::kBasePicture) && engine().exists(instance::kPicture1))
    middle_box();
}

void menuselect::end_sheet_lines() {
  if (auto* sheet = engine().find_as<tools::drawingsheet>(instance::kDrawingsheet))
    sheet->sur1.reset(), sheet->sur2.reset();
  tools::count_sketch(app, tools::CountFile::Write);
}

void menuselect::step(Direction d) { step(d, st.effect + (d == Direction::Left ? -1 : 1)); }

void menuselect::step(Direction d, double target) {
  engine::Engine& e = engine();
  const bool left = d == Direction::Left;
  // The sketch sheet's lines are counted.
  if (st.effect == effect::kSketch && e.exists(instance::kDrawingsheet)) end_sheet_lines();
  st.effect = target;
  can_effect = 0;
  image_index = left ? art::menu_frame::kLeftPressed : art::menu_frame::kRightPressed;
  if (left && st.effect == effect::kNone) image_index = art::menu_frame::kEmpty;
  set_timer(kGuardTimer, 5);
  st.infoman = 0;
  // The tools of the item being left go with it.
  e.destroy_all(instance::kColbnw);
  if (left) {
    e.destroy_all(instance::kScaler);
    e.destroy_all(instance::kSplitrap);
  } else {
    if (e.exists(instance::kNummon)) {
      e.destroy_all(instance::kNummon);
      st.selecteffect = 0;
      set_timer(kEntryGuardTimer, 5);
    }
    e.destroy_all(instance::kSplitrap);
    e.destroy_all(instance::kScaler);
  }
  // Load and save state of the new item.
  const bool was_drawing = st.candraw == 1;
  const bool was_colour1 = st.graytocol1 == 1, was_colour2 = st.graytocol2 == 1;
  if (st.effect == effect::kSketch) {
    st.saveorload = saveorload::kSketch;
    st.savechoice = savechoice::kCanvas;
  } else {
    st.saveorload = saveorload::kEditing;
    st.savechoice = savechoice::kNone;
    st.penset = 0;
    st.lock = 0;
    st.lock2 = 0;
    st.candraw = 0;
    st.droidraw = 0;
    if (st.effect == effect::kColorizer) st.instruct = "B&W~Color";
    if (e.exists(instance::kDrawingsheet)) {
      st.curse = 0;
      e.destroy_all(instance::kDrawingsheet);
    }
    // Picking a pen colour belongs to the sketch item: left running, the picker
    // would go on picking and its chart would cover the next items.
    if (st.curse == 3 && st.effect != effect::kSettings) st.curse = 0;
  }
  // On-screen sketching ends with the step.
  if (was_drawing) sketching_normal_size();
  // So does the colorizer.
  if (was_colour1)
    if (auto* l = e.find(instance::kBasePicture); l && l->sprite) {
      put_origin(*l, offx, offy);
      st.lock2 = 0;
    }
  if (was_colour2)
    if (auto* l = e.find(instance::kPicture1); l && l->sprite) {
      put_origin(*l, offx, offy);
      st.lock2 = 0;
    }
  // Every adjusting switch goes off; the drawn blur and greyscale stay.
  st.canblur = st.canblur2 = st.canstretch = st.canstretch2 = st.canalpha = st.canalpha2 = 0;
  st.cansat1 = st.cansat2 = 0;
  if (auto* b = e.find_as<layers::Layer>(instance::kBasePicture)) b->turn = b->canturn = 0;
  if (auto* f = e.find_as<layers::Layer>(instance::kPicture1)) f->turn = f->canturn = 0;
  st.graytocol1 = st.graytocol2 = 0;
  st.palrgb = 0;
  st.trim = 255;
  restore_pointer();
  // A left step onto item 0 opens the effect-number entry.
  if (left && st.effect == effect::kNone && st.selecteffect == 0) {
    st.selecteffect = 1;
    e.input().clear();
    if (!e.exists(instance::kNummon)) e.create(instance::kNummon, x, y);
    set_timer(kEntryGuardTimer, 5);
  }
  // An open load or save bar closes.
  e.destroy_all(instance::kCamera);
  // The manual's scroll goes back.
  if (auto* w = e.find(instance::kWatcher)) w->y = 0;
  // The settings rows go back.
  st.setsel = 0;
  st.relscl = 0;
}

void menuselect::capture_box(engine::Component& layer) {
  render::PixelBox b = layer.bbox();
  st.tpos[0] = b.left, st.tpos[1] = b.top, st.tpos[2] = b.right, st.tpos[3] = b.bottom;
  const double c[8] = {st.tpos[0], st.tpos[1], st.tpos[2], st.tpos[1],
                       st.tpos[2], st.tpos[3], st.tpos[0], st.tpos[3]};
  for (int k = 0; k < 8; ++k) st.tce[k] = c[k];
}

// ---- The middle box ----

void menuselect::toggle(bool layer, double& flag, double* second, int pause) {
  // On and off are two tests: the first one's pause keeps the second from undoing it.
  if (layer && flag == 0 && can_effect == 1) {
    flag = 1;
    if (second) *second = 1;
    accept(pause);
  }
  if (layer && flag == 1 && can_effect == 1) {
    flag = 0;
    if (second) *second = 0;
    accept(pause);
  }
}

void menuselect::stretch_box(layers::Layer* layer, double& on, double& other, double& shown) {
  // Each press moves on to the next sub-mode; after the last one stretching ends.
  if (st.stretchy < stretch::kLeft && can_effect == 1 && layer) {
    on = 1, other = 0, st.stretchy += 1;
    capture_box(*layer);
    shown = 100, st.xtscl = st.ytscl = 1;
    accept(5);
  }
  if (on == 1 && st.stretchy == stretch::kLeft && can_effect == 1) {
    on = 0, st.stretchy = stretch::kNone;
    engine().destroy_all(instance::kSplitrap);
    accept(5);
  }
}

void menuselect::greyscale_box(bool b, bool f) {
  toggle(b, st.blacknwhite1, &st.bnwon, 10);
  if (f && st.blacknwhite2 == 0 && can_effect == 1) {
    st.blacknwhite2 = st.bnwon2 = 1;
    accept(10);
  }
  // The foreground's switching off while a bar is open clears only the menu's flag.
  if (f && st.blacknwhite2 == 1 && can_effect == 1) {
    st.blacknwhite2 = 0;
    if (st.saveorload == saveorload::kEditing) {
      st.bnwon2 = 0;
      accept(10);
    }
  }
}

void menuselect::sketch_box() {
  if (st.osys != 0) return;
  if (st.candraw == 0 && can_effect == 1) {
    sketching_on();
    accept(5);
  }
  if (st.candraw == 1 && can_effect == 1) {
    sketching_off();
    accept(5);
  }
}

void menuselect::colorizer_box(bool b, bool f) {
  if (b && st.graytocol1 == 0 && can_effect == 1) colorizer_on(true);
  if (b && st.graytocol1 == 1 && can_effect == 1) colorizer_off(true);
  if (f && st.graytocol2 == 0 && can_effect == 1) colorizer_on(false);
  if (f && st.graytocol2 == 1 && can_effect == 1) colorizer_off(false);
}

void menuselect::manual_box() {
  if (st.infoman == 0 && can_effect == 1) manual_open();
  if (st.infoman == 1 && can_effect == 1) manual_close();
}

void menuselect::about_box() {
  if (st.infoman == 0 && can_effect == 1) {
    st.instruct = about_text(app.touch());
    st.infoman = 1;
    st.lock2 = 1;
    accept(5);
  }
  if (st.infoman == 1 && can_effect == 1) {
    st.instruct = "";
    st.infoman = 0;
    st.lock2 = 0;
    accept(5);
  }
}

void menuselect::homepage_box() {
  // No close: the page ends by itself when its timer fires.
  if (st.infoman == 0 && can_effect == 1) {
    st.infoman = 1;
    st.instruct = "connecting";
    app.services.system->open_url(app.settings.homepage);
    set_timer(kHomepageTimer, 30);
    accept(5);
  }
}

void menuselect::middle_box() {
  engine::Engine& e = engine();
  auto* back = e.find_as<layers::Layer>(instance::kBasePicture);
  auto* fore = e.find_as<layers::Layer>(instance::kPicture1);
  const bool b = st.bfaoo == 1, f = st.bfaoo == 0;
  switch (static_cast<int>(st.effect)) {
    case effect::kBlur:
      toggle(b, st.canblur, &st.bluron, 5);
      toggle(f, st.canblur2, &st.bluron2, 5);
      break;
    case effect::kStretch:
      if (b) stretch_box(back, st.canstretch, st.canstretch2, st.stretched);
      if (f) stretch_box(fore, st.canstretch2, st.canstretch, st.stretched2);
      break;
    case effect::kAlpha:
      toggle(b, st.canalpha, nullptr, 5);
      toggle(f, st.canalpha2, nullptr, 5);
      break;
    case effect::kRotate:
      if (back) toggle(b, back->canturn, &back->turn, 5);
      if (fore) toggle(f, fore->canturn, &fore->turn, 5);
      break;
    case effect::kGreyscale:
      greyscale_box(b, f);
      break;
    case effect::kHueShift:
      toggle(b, st.cansat1, nullptr, 5);
      toggle(f, st.cansat2, nullptr, 5);
      break;
    case effect::kSketch:
      sketch_box();
      break;
    case effect::kColorizer:
      colorizer_box(b, f);
      break;
    case effect::kManual:
      manual_box();
      break;
    case effect::kAbout:
      about_box();
      break;
    case effect::kSettings:
      if (st.infoman == 0 && can_effect == 1) settings_open();
      if (st.infoman == 1 && can_effect == 1) settings_close();
      break;
    case effect::kHomepage:
      homepage_box();
      break;
    default:
      break;
  }
}

// ---- On-screen sketching ----

void menuselect::set_stretch(double yscale_all, double chart_scale) {
  engine::Engine& e = engine();
  yscale = yscale_all;
  for (const char* n : {instance::kDrawingsheet, instance::kLoader, instance::kObject11, instance::kObject12,
                        instance::kObject13, instance::kObject14, instance::kObject16, instance::kImagePlayer,
                        instance::kCurserObj, instance::kFiller, instance::kNummon, instance::kBasePicture,
                        instance::kPicture1})
    for (engine::Component* c : e.components())
      if (c->name() == n) c->yscale = yscale_all;
  for (engine::Component* c : e.components())
    if (c->name() == instance::kColorchart) c->yscale = chart_scale;
}

void menuselect::sketching_on() {
  // The sheet makes its render targets anew for the strip.
  if (auto* sheet = engine().find_as<tools::drawingsheet>(instance::kDrawingsheet))
    sheet->sur1.reset(), sheet->sur2.reset();
  st.candraw = 1, st.saveorload = saveorload::kEditing, st.savechoice = savechoice::kNone, st.lock2 = 1;
  // The window becomes a strip.
  i = 4;
  engine().set_surface_size(kSketchStrip);
  if (app.services.window) app.services.window->set_size(kSketchStrip);
  // Everything on it is stretched back to its look.
  set_stretch(4, i / 4);
  if (auto* sheet = engine().find_as<tools::drawingsheet>(instance::kDrawingsheet)) {
    sheet->sdp = 1;
    st.penset = 0;
  }
}

void menuselect::sketching_normal_size() {
  engine().set_surface_size(kNormalWindow);
  if (app.services.window) app.services.window->set_size(kNormalWindow);
  set_stretch(1, 1);
}

void menuselect::sketching_off() {
  st.saveorload = saveorload::kSketch, st.savechoice = savechoice::kCanvas, st.penset = 0, st.lock = 0,
  st.lock2 = 0, st.candraw = 0;
  if (engine().exists(instance::kDrawingsheet)) {
    st.curse = 0;
    engine().destroy_all(instance::kDrawingsheet);
  }
  sketching_normal_size();
}

// ---- Colorizer ----

void menuselect::colorizer_on(bool background) {
  (background ? st.graytocol1 : st.graytocol2) = 1;
  st.palrgb = 0;
  st.lock2 = 1;
  image_index = art::menu_frame::kOn;
  st.instruct = "Loading...";
  if (auto* l = engine().find(background ? instance::kBasePicture : instance::kPicture1); l && l->sprite) {
    offx = l->sprite->xorigin, offy = l->sprite->yorigin;
    put_origin(*l, 0, 0);
  }
  accept(5);
  set_timer(kColorizerTimer, 1);
}

void menuselect::colorizer_off(bool background) {
  (background ? st.graytocol1 : st.graytocol2) = 0;
  st.palrgb = 0;
  st.trim = 255;
  engine().destroy_all(instance::kColbnw);
  if (auto* l = engine().find(background ? instance::kBasePicture : instance::kPicture1); l && l->sprite)
    put_origin(*l, offx, offy);
  st.cent = 0;
  st.lock2 = 0;
  st.instruct = "B&W~Color";
  accept(5);
}

// ---- Closing the tools ----

void menuselect::close_tools() {
  engine::Engine& e = engine();
  if (st.graytocol1 == 1) colorizer_off(true);
  if (st.graytocol2 == 1) colorizer_off(false);
  if (st.candraw == 1) sketching_off();
  if (e.exists(instance::kDrawingsheet)) {
    end_sheet_lines();
    st.curse = 0, st.penset = 0, st.lineset = 0, st.lock = 0, st.lock2 = 0, st.droidraw = 0;
    e.destroy_all(instance::kDrawingsheet);
  }
  if (e.exists(instance::kCurserObj) || e.exists(instance::kColorchart) || e.exists(instance::kFiller)) {
    if (st.curse == 3) st.curse = 0;
    e.destroy_all(instance::kCurserObj);
    e.destroy_all(instance::kColorchart);
    e.destroy_all(instance::kFiller);
    restore_pointer();
  }
  if (e.exists(instance::kScaler)) {
    e.destroy_all(instance::kScaler);
    st.relscl = 0;
  }
}

// ---- Settings page ----

void menuselect::manual_open() {
  st.instruct = manual_text(app.touch());
  st.lock2 = 1;
  st.infoman = 1;
  accept(5);
}

void menuselect::manual_close() {
  st.instruct = "";
  st.lock2 = 0;
  st.infoman = 0;
  if (auto* w = engine().find(instance::kWatcher)) w->y = 0;
  accept(5);
}

void menuselect::manual_key() {
  // Not while an export or a sketch line captures the screen, and an open manual stays open.
  if (st.lock == 1 || (st.effect == effect::kManual && st.infoman == 1)) return;
  // Leaving the item tears it down as the arrows do; the number entry, if
  // open, closes without a jump.
  if (st.effect != effect::kManual) step(Direction::Right, effect::kManual);
  manual_open();
}

void menuselect::settings_open() {
  st.infoman = 1;
  st.setsel = 0;
  st.instruct = settings_rows_text(app.touch());
  if (!engine().exists(instance::kNummon)) engine().create(instance::kNummon, 0, 0);
  st.lock2 = 1;
  accept(5);
}

void menuselect::settings_close() {
  st.infoman = 0;
  st.instruct = "";
  st.lock2 = 0;
  st.setsel = 0;
  st.relscl = 0;
  engine().destroy_all(instance::kNummon);
  engine().destroy_all(instance::kScaler);
  restore_pointer();
  accept(5);
}

// ---- Timers ----

void menuselect::on_timer(int n) {
  engine::Engine& e = engine();
  switch (n) {
    case kGuardTimer: {
      can_effect = 1;
      auto* back = e.find_as<layers::Layer>(instance::kBasePicture);
      auto* fore = e.find_as<layers::Layer>(instance::kPicture1);
      double turn = back ? back->turn : 0, canturn = back ? back->canturn : 0;
      double turn2 = fore ? fore->turn : 0, canturn2 = fore ? fore->canturn : 0;
      const double ef = st.effect;
      bool any = st.canblur || st.canblur2 || st.canstretch || st.canstretch2 || st.cansat1 || st.cansat2 ||
                 st.canalpha || st.canalpha2 || turn || turn2 || canturn || canturn2 || st.blacknwhite1 ||
                 st.blacknwhite2 || st.candraw || st.graytocol1 || st.graytocol2 || st.infoman;
      if (ef >= effect::kBlur && ef <= effect::kSettings && !any) image_index = art::menu_frame::kOff;
      bool own = false;
      switch (static_cast<int>(ef)) {
        case effect::kBlur:
          own = st.canblur || st.canblur2;
          break;
        case effect::kStretch:
          own = st.canstretch || st.canstretch2;
          break;
        case effect::kAlpha:
          own = st.canalpha || st.canalpha2;
          break;
        case effect::kRotate:
          own = turn || canturn || turn2 || canturn2;
          break;
        case effect::kGreyscale:
          own = st.blacknwhite1 || st.blacknwhite2;
          break;
        case effect::kHueShift:
          own = st.cansat1 || st.cansat2;
          break;
        case effect::kSketch:
          own = st.candraw == 1;
          break;
        case effect::kManual:
        case effect::kAbout:
        case effect::kSettings:
          own = st.infoman == 1;
          break;
        default:
          break;
      }
      if (ef >= effect::kBlur && ef <= effect::kSettings && own) image_index = art::menu_frame::kOn;
      if (ef == effect::kColorizer && (st.graytocol1 == 1 || st.graytocol2 == 1))
        image_index = art::menu_frame::kColorizerOn;
      if (ef == effect::kHomepage) image_index = art::menu_frame::kHomepage;
      if (ef == effect::kNone) image_index = art::menu_frame::kEmpty;
      st.shdg = 0;
      break;
    }
    case kEntryGuardTimer:
      can_effect = 1;
      break;
    case kExitTimer:
      e.end_program();
      break;
    case kHomepageTimer:
      st.infoman = 0;
      set_timer(kGuardTimer, 1);
      break;
    case kColorizerTimer:
      if (st.effect == effect::kColorizer && !e.exists(instance::kColbnw) &&
          ((st.graytocol1 == 1 && e.exists(instance::kBasePicture)) ||
           (st.graytocol2 == 1 && e.exists(instance::kPicture1))))
        e.create(instance::kColbnw, 0, 0);
      break;
    default:
      break;
  }
}

// ---- Keys ----

void menuselect::exit_keys() {
  const engine::Input& in = engine().input();
  if (!(in.key_pressed(keys::kBackspace) ||
        (in.key_pressed(keys::kEscape) && st.saveorload == saveorload::kEditing)))
    return;
  // The sketch sheet's lines are counted first.
  if (engine().exists(instance::kDrawingsheet)) end_sheet_lines();
  // The program ends two frames later.
  set_timer(kExitTimer, 2);
  // The colorizer's pixel buffer is large; it goes now rather than with the program.
  if (auto* col = engine().find_as<tools::colbnw>(instance::kColbnw))
    std::vector<std::uint8_t>().swap(col->buf);
}

void menuselect::on_key_held(int code) {
  if (code != keys::kEnter) return;
  engine::Engine& e = engine();
  // Confirm the effect-number entry.
  // Confirming shows the entry as untouched again before it goes.
  auto confirm_entry = [&e] {
    if (auto* n = e.find_as<menu::nummon>(instance::kNummon)) n->chex = 0;
    e.destroy_all(instance::kNummon);
  };
  if (st.selecteffect == 1 && can_effect == 1 && st.effect == effect::kNone && e.exists(instance::kNummon)) {
    confirm_entry();
    st.selecteffect = 0;
    can_effect = 0;
    set_timer(kEntryGuardTimer, 5);
    set_timer(kGuardTimer, 5);
  }
  // The settings page's entries and the stamp.
  if (st.effect == effect::kSettings) {
    if (st.osys == 0 && (st.setsel == 0 || st.setsel == 2) && e.exists(instance::kNummon)) confirm_entry();
    if (st.setsel == 4 && can_effect == 1) {
      st.stamp = st.stamp == 1 ? 0 : 1;
      can_effect = 0;
      set_timer(kEntryGuardTimer, 10);
    }
  }
}

void menuselect::on_key_pressed(int code) {
  if (code == keys::kF1) manual_key();
  if (code != keys::kSpace) return;
  if (!engine().exists(instance::kCurserObj) && st.effect == effect::kSketch) {
    st.curse = 3;
    st.penset = 0;
    engine().create(instance::kCurserObj, x, y);
    engine().create(instance::kColorchart, 0, core::kTopBarHeight);
  }
}

void menuselect::on_step() {
  // Hidden while an export or a line commit captures the screen.
  visible = st.lock == 0;
  exit_keys();
  // Just behind the sketch sheet while the layers are hidden; otherwise at
  // its place among the bar's buttons (in front of the bar's backdrop).
  if (auto* sheet = engine().find(instance::kDrawingsheet)) {
    // Back to the top bar's own depth: at the foreground's the bar's backdrop would cover it.
    if (st.lock2 == 0)
      depth = core::depth::kBarButtons;
    else if (depth <= sheet->depth)
      depth = sheet->depth + 1;
  }
  // The stamp effect leaves the screen uncleared, except on the settings page.
  engine().set_clear_screen(!(st.stamp == 1 && st.effect != effect::kSettings));
}

}  // namespace menu
