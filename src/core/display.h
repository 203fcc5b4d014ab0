#pragma once
// Fitting the touch variant's drawing area to the device display.

#include "platform/platform.h"

namespace core {

// The drawing area for a display: 4:3 within kDisplayWidth x kDisplayHeight, even sides.
platform::Size fit_drawing_area(double display_w, double display_h);

}  // namespace core
