#pragma once
// Fitting the touch variant's drawing area to the device display.

#include "platform/platform.h"

namespace core {

// The drawing area for a display: 4:3 within 1024 x 768, even sides.
platform::Size fit_drawing_area(double display_w, double display_h);

}  // namespace core
