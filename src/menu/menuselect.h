#pragma once
// The effect menu on the top bar: a left arrow, a middle box and a right
// arrow. The arrows step `effect` through 0 to 12; the middle box switches
// the selected effect on or off for the edited layer, or opens a page.

#include "core/app.h"

namespace layers {
class Layer;
}

namespace menu {

class menuselect : public core::AppComponent {
 public:
  using AppComponent::AppComponent;

  // Timer slots. The layers set kGuardTimer while a picture is dragged; the
  // touch strip sets kEntryGuardTimer after flipping the stamp or the panel.
  enum Timer : int {
    kGuardTimer = 0,       // can_effect back to 1, and the shown frame for the state
    kEntryGuardTimer = 2,  // can_effect back to 1 (number entry, stamp)
    kExitTimer = 4,        // ends the program
    kHomepageTimer = 5,    // the homepage's address has been opened
    kColorizerTimer = 6,   // creates the colorizer
  };

  double can_effect = 1;      // input guard: 0 for a pause after each accepted action
  double mousxy = 0;          // 1 when the last press in the cells' row landed in the middle box
  double i = 0;               // vertical stretch of on-screen sketching (4 while on)
  double offx = 0, offy = 0;  // origin of the colourised layer's picture, kept while the colorizer runs

  // Closes the open tools (colorizer, sketch sheet, colour picker, scale panel)
  // as stepping off their item does; the item and its switches stay.
  void close_tools();

  void on_create() override;
  void on_step() override;
  void on_key_held(int code) override;
  void on_key_pressed(int code) override;
  void on_pointer_pressed(platform::MouseButton b) override;
  void on_timer(int n) override;
  void describe(engine::FieldList& out) override;

 private:
  enum class Direction { Left, Right };
  // A step of the arrows to the next item, or (F1) a jump straight to `target`.
  void step(Direction d);
  void step(Direction d, double target);
  // A press on the middle box: the chosen item's switch, each item in its own function below.
  void middle_box();
  // A pair of flags switched on together, then off together, each followed by a pause of `pause` frames.
  void toggle(bool layer, double& flag, double* second, int pause);
  // The stretch item for one layer: `on` is its switch, `other` the other layer's, `shown` its percentage.
  void stretch_box(layers::Layer* layer, double& on, double& other, double& shown);
  void greyscale_box(bool b, bool f);
  void sketch_box();
  void colorizer_box(bool b, bool f);
  void manual_box();
  void about_box();
  void homepage_box();
  // Starts the guard's pause: can_effect 0, timer 0 in `frames`.
  void accept(int frames);
  void exit_keys();
  void capture_box(engine::Component& layer);
  void sketching_on();
  void sketching_off();
  // The window back to its normal size, with every stretched component (sketching off, steps 3-4).
  void sketching_normal_size();
  void set_stretch(double yscale, double chart_scale);
  void colorizer_on(bool background);
  void colorizer_off(bool background);
  void manual_open();
  void manual_close();
  // F1: the manual, from whatever item is selected.
  void manual_key();
  void settings_open();
  void settings_close();
  // The sketch sheet's ending: its render targets go, the line counter moves on.
  void end_sheet_lines();
  void restore_pointer();
};

}  // namespace menu
