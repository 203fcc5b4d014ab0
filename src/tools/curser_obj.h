#pragma once
// The colour picker: follows the pointer, picks the colour of the frame just
// below it and, once the pen is chosen, marks the pen's position for the
// sketch sheet. Also the one place that shows the program's three pointers.

#include "core/app.h"

namespace tools {

// The pointers: the system's crosshair with the normal pointer picture, or
// the system pointer hidden under the picker's or the pen's picture.
enum class Pointer { Normal, Picker, Pen };
// Shows a pointer in the window; the window is left alone when it shows it already.
void show_pointer(core::App& app, Pointer p);
// The picked colour `colorforms` as a colour (a value out of range is brought within it).
render::Colour picked_colour(const core::AppState& st);

class curser_obj : public core::AppComponent {
 public:
  // Timer slots other components set.
  enum Timer : int { kToggleTimer = 0 };

  // How far below the pointer the colour is read, in room pixels.
  static constexpr double kReadBelow = 24;

  explicit curser_obj(core::App& a) : AppComponent(a) {}
  void on_create() override;
  void on_step() override;
  void on_timer(int n) override;
  void on_key_pressed(int code) override;
  // Not drawn into the frame: the window shows it as the pointer, and drawn
  // it would lie over the very pixels it reads.
  void on_draw() override {}
  void describe(engine::FieldList& out) override;

  double cursed = 1;  // Space may toggle the picker

 private:
  void follow_pointer();
  // colorforms becomes the frame's colour at a room point; outside the frame it stays.
  void pick(double rx, double ry);
  void on_enter();
};

}  // namespace tools
