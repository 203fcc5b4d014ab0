#pragma once
// The start-up component of `startroom`: fills the state, reads the values
// kept between runs, fits the touch display, and moves on to the work room.

#include "core/app.h"

namespace core {

class controller : public AppComponent {
 public:
  using AppComponent::AppComponent;

  // Timer slot: the move to the work room.
  enum Timer : int { kWorkRoomTimer = 0 };
  void on_create() override;
  void on_timer(int n) override;

 private:
  // Touch variant: fits the drawing surface to the device display.
  void fit_display();
};

}  // namespace core
