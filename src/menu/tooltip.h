#pragma once
// The top bar's tooltips: resting the pointer on a control for about 0.6 s
// shows a small box under it with the control's name and key. It is drawn
// over everything after the frame, never while `lock` hides the interface
// (so never in a saved picture), never while a mouse button is held, and not
// on the touch variant, which has no pointer to rest.

#include <span>
#include <string>

#include "core/app.h"

namespace menu {

// How long the pointer rests on a control before its tooltip shows: 0.6 s at 60 frames a second.
inline constexpr int kTooltipFrames = 36;

// One control's tooltip: where it is on the bar (relative to the control) and what it says.
struct TooltipSpot {
  const char* component;
  int left, right;  // x from the control's x; the control's picture gives the height
  const char* text;
};

// The top bar's controls, left to right.
std::span<const TooltipSpot> tooltip_spots();

class Tooltip : public core::AppComponent {
 public:
  using AppComponent::AppComponent;

  std::string text;    // the words shown now; "" while none is
  double rested = 0;   // frames the pointer has rested on the control under it
  double spot = -1;    // the index of that control in tooltip_spots(), -1 for none
  double pressed = 0;  // 1 after a press on it, until the pointer leaves it

  void on_create() override;
  void on_step() override;
  void on_draw() override {}
  void on_draw_after() override;
  void describe(engine::FieldList& out) override;

 private:
  // The control under the pointer: its index, or -1.
  int spot_under_pointer() const;
};

}  // namespace menu
