#pragma once
// The status overlay and its keys: writes the menu's words and values, the
// pages' texts and the tools' figures every frame; scrolls the manual and
// steps the settings rows with Up and Down.

#include <string>
#include <vector>

#include "core/app.h"
#include "engine/held_step.h"

namespace menu {

class watcher : public core::AppComponent {
 public:
  using AppComponent::AppComponent;

  // Timer slots; the touch strip sets both after its own steps.
  enum Timer : int { kRowTimer = 0, kPanelTimer = 1 };

  // The manual's scroll: from 0 at rest up to kScrollEnd, kScrollStep a frame while Up or Down is held.
  static constexpr double kScrollEnd = -1200;
  static constexpr double kScrollStep = 3;

  double arrow = 1;    // guard of the settings-row steps
  double canpick = 1;  // guard of the relative-scale toggle

  void on_create() override;
  void on_step() override;
  void on_key_held(int code) override;
  void on_key_pressed(int code) override;
  void on_timer(int n) override;
  void on_draw() override;
  void on_draw_after() override;
  void describe(engine::FieldList& out) override;

  // One step of the settings rows, as Up and Down do it (the touch strip's cells too):
  // the row moves, the tools of the row reached come and go, and the guard pauses.
  enum class RowStep { Up, Down };
  void step_settings_row(RowStep dir);

 private:
  void scroll_manual(int code);
  void open_picker();
  void close_picker();
  void menu_words(double mx, double my);
  void stretch_words(double mx, double my);
  void sketch_words(double mx, double my);
  void colorizer_words(double mx, double my);
  void settings_words(double mx, double my);
  void text(double x, double y, const std::string& s, render::Colour c, double yscale = 1);

  engine::HeldKeys m_scroll;  // a tap scrolls once; a held key repeats after a delay
};

}  // namespace menu
