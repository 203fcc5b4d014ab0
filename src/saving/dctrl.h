#pragma once
// The touch control strip: seven cells in the top bar that stand in for the
// arrow keys (cells 1 to 4, while held), Space (5), Enter (6) and End (7) on
// the touch variant. It also names the save folder and the picture through
// the text-input dialog and runs the touch export (touch_export.h).

#include <array>
#include <string>

#include "core/app.h"
#include "engine/held_step.h"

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

  double adj = 1;    // the strip's adjustments may act
  std::string fldr;  // the picture name typed last

  void on_create() override;
  void on_step() override;
  void on_pointer_held(platform::MouseButton b) override;
  void on_pointer_pressed(platform::MouseButton b) override;
  void on_pointer_released(platform::MouseButton b) override;
  void on_async(const platform::AsyncResult& r) override;
  void on_timer(int n) override;
  void describe(engine::FieldList& out) override;

  // The picture-name dialog the save bar opens (only once a folder is named).
  void ask_picture_name();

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

  // The three cases of a text-input answer.
  void name_folder(const std::string& text);
  void name_picture(const std::string& text);
  void start_export();

  double m_named_before = -1;  // namefolder before the folder dialog opened (-1: none open)
  std::string m_replace_name;  // a picture name whose file exists, asked again before replacing
  std::string m_file;          // the file the export writes (savename as the system names it)
};

}  // namespace saving
