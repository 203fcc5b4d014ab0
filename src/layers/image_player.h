#pragma once
// The animation bar: stop, play, step, slower/previous, faster/next and the
// statistic switch for the edited layer's strip. It writes `play` and the
// edited layer's speed and stepping position; the layers apply them (each
// frame) and the overlay prints the figures next to the bar.

#include "core/app.h"
#include "engine/press_gate.h"

namespace layers {

class image_player : public core::AppComponent {
 public:
  using AppComponent::AppComponent;

  // Timer slots: the stepping and statistic pause, the pressed face, the press guard.
  enum Timer : int { kStepTimer = 0, kFaceTimer = 1, kPressTimer = 2 };

  // Values of stopnshop: the last button of the stop, speed and stepping group that was hit.
  static constexpr double kStop = 1, kFaster = 2, kSlower = 3, kPrevious = 4, kNext = 5;
  // The bar's faces.
  static constexpr double kStopped = 0, kStopPressed = 1, kPlaying = 2, kSlowerPressed = 3,
                          kFasterPressed = 4, kStepping = 5, kPreviousPressed = 6, kNextPressed = 7;

  double clickit = 1;    // a press may be handled
  double canspeed = 1;   // a stepping move or a statistic switch may be made
  double stopnshop = 0;  // the last stop, speed or stepping button hit (kStop ... kNext)

  void on_create() override;
  void on_step() override;
  void on_pointer_held(platform::MouseButton b) override;
  void on_timer(int n) override;
  void describe(engine::FieldList& out) override;

 private:
  // The edited layer's fields: its sub-image count, speed, position and statistic flag.
  double& numimages();
  double& speed();
  double& position();
  double& statoption();
  void hit_button(double dx);

  engine::PressGate m_press;  // one handled press per click; a held press repeats after a delay
};

}  // namespace layers
