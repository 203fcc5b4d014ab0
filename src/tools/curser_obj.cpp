#include "tools/curser_obj.h"

#include <algorithm>

#include "art/art.h"
#include "core/instances.h"
#include "core/layout.h"
#include "platform/keys.h"
#include "tools/text_color.h"

namespace tools {

void show_pointer(core::App& app, Pointer p) {
  platform::Window* w = app.services.window;
  if (!w) return;
  const platform::CursorShape shape =
      p == Pointer::Normal ? platform::CursorShape::Crosshair : platform::CursorShape::Hidden;
  const render::SharedPicture picture = p == Pointer::Normal   ? art::normal_pointer_picture()
                                        : p == Pointer::Picker ? art::picker_pointer_picture()
                                                               : art::pen_pointer_picture();
  // The picker asks every frame; a window makes a new system cursor for each change.
  if (w->cursor() != shape) w->set_cursor(shape);
  if (w->cursor_picture() != picture) w->set_cursor_picture(picture);
}

render::Colour picked_colour(const core::AppState& st) {
  return static_cast<render::Colour>(std::clamp(st.colorforms, 0.0, double{render::kWhite}));
}

void curser_obj::on_create() {
  sprite = art::picker_pointer_picture();
  image_speed = 0;
  // Made by the menu's Space, the picker counts that press as its toggle, so
  // a second quick press does not turn it off again.
  if (st.effect == effect::kSketch && engine().input().key_pressed(keys::kSpace)) {
    cursed = 0;
    set_timer(kToggleTimer, 5);
  }
}

void curser_obj::describe(engine::FieldList& out) { out.add("cursed", cursed); }

void curser_obj::follow_pointer() {
  const engine::Input& in = engine().input();
  x = in.pointer_x();
  y = in.pointer_y();
}

void curser_obj::pick(double rx, double ry) {
  const render::Rgba c = engine().renderer().screen_colour(rx, ry);
  // Every pixel of a drawn frame is opaque; a transparent answer is a point off the frame.
  if (c.a == 0) return;
  st.colorforms = render::colour_from_rgba(c);
}

void curser_obj::on_step() {
  // The pen follows the pointer while a sheet takes its lines.
  if (st.curse == 2 && st.lock == 0 && engine().exists(instance::kDrawingsheet)) {
    const double before = y;
    follow_pointer();
    const bool below_bar = before > core::kTopBarHeight && y > core::kTopBarHeight;
    show_pointer(app, below_bar ? Pointer::Pen : Pointer::Normal);
  }
  // Picking the pen's colour.
  if (st.curse == 3 && st.effect != effect::kSettings) {
    follow_pointer();
    show_pointer(app, Pointer::Picker);
    if (st.candraw == 1) {
      // The window is a strip: the room is drawn squeezed, the picker stretched.
      const double s = yscale != 0 ? yscale : 1;
      pick(x, y / s + 56);
    } else {
      pick(x, y + kReadBelow);
    }
  }
  // Picking the background colour on the settings page.
  if (st.infoman == 1 && st.effect == effect::kSettings) {
    follow_pointer();
    if (st.setsel == 1) {
      show_pointer(app, Pointer::Picker);
      pick(x, y + kReadBelow);
    } else {
      show_pointer(app, Pointer::Normal);
    }
  }
}

void curser_obj::on_timer(int n) {
  if (n != kToggleTimer) return;
  cursed = 1;
  if (st.curse == 3 && !engine().exists(instance::kColorchart) && st.effect != effect::kSettings)
    engine().create(instance::kColorchart, 0, core::kTopBarHeight);
}

void curser_obj::on_key_pressed(int code) {
  if (code == keys::kEnter) on_enter();
  if (code != keys::kSpace || st.effect != effect::kSketch || cursed != 1) return;
  if (st.curse == 0) {
    st.curse = 3;
  } else if (st.curse == 3) {
    st.curse = 0;
    sprite = nullptr;
    show_pointer(app, Pointer::Normal);
  } else {
    return;
  }
  // One press, one change.
  cursed = 0;
  set_timer(kToggleTimer, 5);
}

void curser_obj::on_enter() {
  // The bar's own colours are never taken.
  if (y + kReadBelow < core::kTopBarHeight + 1) return;
  engine::Engine& e = engine();
  if (st.curse == 3 && st.effect != effect::kSettings) {
    // The picked colour stays in colorforms as the pen's.
    st.curse = 2;
    st.lineset = 0;
    st.penset = 0;
    if (!e.exists(instance::kDrawingsheet)) e.create(instance::kDrawingsheet, 0, 0);
  } else if (st.effect == effect::kSettings && st.infoman == 1 && st.setsel == 1) {
    const render::Colour picked = picked_colour(st);
    e.set_background(picked);
    st.txtcol = text_color(picked);
    e.destroy_all(instance::kColorchart);
    e.destroy_all(instance::kFiller);
    show_pointer(app, Pointer::Normal);
    e.destroy(this);
  }
}

}  // namespace tools
