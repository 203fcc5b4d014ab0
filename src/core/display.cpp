#include "core/display.h"

#include <algorithm>
#include <cmath>

#include "core/layout.h"

namespace core {

platform::Size fit_drawing_area(double dw, double dh) {
  double w, h;
  if (dw < dh) {
    w = std::min(static_cast<double>(kDisplayWidth), dw);
    h = w * 3.0 / 4.0;
  } else {
    h = std::min(static_cast<double>(kDisplayHeight), dh);
    w = h * 4.0 / 3.0;
  }
  // An odd whole part grows by one, which keeps the fraction: floor() below drops it.
  if (static_cast<long long>(std::floor(w)) % 2 != 0) w += 1;
  if (static_cast<long long>(std::floor(h)) % 2 != 0) h += 1;
  return {static_cast<int>(std::floor(w)), static_cast<int>(std::floor(h))};
}

}  // namespace core
