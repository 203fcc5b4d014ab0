#pragma once
// The touch control strip: seven cells in the top bar that stand in for the
// arrow keys (cells 1 to 4, while held), Space (5), Enter (6) and End (7) on
// the touch variant. It hosts the touch save (touch_save.h): the dialogs'
// answers reach it, and its timers run the export and show its notice.

#include <array>
#include <string>

#include "core/app.h"
#include "engine/held_step.h"
#include "saving/touch_save.h"

namespace layers {
class Layer;
}

namespace saving {

class dctrl : public core::AppComponent {
 public:
  explicit dctrl(core::App& a) : AppComponent(a) {}

  // Timer slots.
  enum Timer : int {
    kAdjTimer = 0,     // adj back to 1
    kPenTimer = 1,     // droidraw back to 1 after cell 5
    kFrameTimer = 2,   // the idle frame comes back
    kExportTimer = 3,  // the export, once the controls have hidden
    kToastTimer = 4,   // the notice with the saved name
  };

  // The cells, also the frames shown while one is used (0 is idle).
  static constexpr int kNoCell = 0, kLeft = 1, kRight = 2, kUp = 3, kDown = 4, kPicker = 5, kConfirm = 6,
                       kEnd = 7;
  // The cell under a room point: the pointer's y at most 32 and its x, from the
  // strip's x, in a cell's range; the gaps between the ranges hit nothing.
  int cell_at(double px, double py) const;

  double adj = 1;  // the strip's adjustments may act

  void on_create() override;
  void on_step() override;
  void on_pointer_held(platform::MouseButton b) override;
  void on_pointer_pressed(platform::MouseButton b) override;
  void on_pointer_released(platform::MouseButton b) override;
  void on_async(const platform::AsyncResult& r) override;
  void on_timer(int n) override;
  void describe(engine::FieldList& out) override;

 private:
  layers::Layer* edited_layer() const;
  // The picture the sketch effect positions (the foreground in savechoice::kBackArea, the background in
  // kForeArea), if any.
  layers::Layer* positioned_layer() const;
  // The guard's pause: adj 0 and timer 0 in `frames`.
  void pause(int frames);
  void pause_press() {
    pause(10);
    set_timer(kFrameTimer, 2);
  }

  // The held cells' rows; each says whether it stepped.
  bool held_sideways(int cell);
  bool held_up_down(int cell);
  bool stretch_sideways(int cell, layers::Layer& layer);
  bool stretch_up_down(int cell, layers::Layer& layer);
  // Cells 1 to 4: a tap steps once, a held cell repeats after a delay.
  std::array<engine::RepeatDelay, 4> m_held;

  void settings_row(int cell);
  void pressed(int cell);
  void confirm();
  void end_sketch();

  TouchSave m_save;      // the folder, the picture's name and the export
  std::string m_notice;  // what the export's notice will say
};

}  // namespace saving
