#include "platform/frame_fit.h"

#include <algorithm>
#include <cmath>

namespace platform {

Area frame_area(Size frame, Size window) {
  if (frame.w <= 0 || frame.h <= 0 || window.w <= 0 || window.h <= 0) return {0, 0, window.w, window.h};
  const double scale =
      std::min(static_cast<double>(window.w) / frame.w, static_cast<double>(window.h) / frame.h);
  const int w = std::clamp(static_cast<int>(std::lround(frame.w * scale)), 1, window.w);
  const int h = std::clamp(static_cast<int>(std::lround(frame.h * scale)), 1, window.h);
  return {(window.w - w) / 2, (window.h - h) / 2, w, h};
}

bool whole_multiple(Size frame, Size window) {
  const Area a = frame_area(frame, window);
  if (frame.w <= 0 || frame.h <= 0) return false;
  return a.w % frame.w == 0 && a.h % frame.h == 0 && a.w / frame.w == a.h / frame.h;
}

double default_scale(Size size, Size usable) {
  if (size.w <= 0 || size.h <= 0) return 1;
  // Whether `tenths` tenths of the size fit in nine tenths of the screen (in whole numbers, so 2 fits
  // exactly).
  auto fits = [&](long long tenths) {
    return tenths * size.w <= 9LL * usable.w && tenths * size.h <= 9LL * usable.h;
  };
  long long n = 2;
  while (fits((n + 1) * 10)) ++n;
  if (fits(n * 10)) return static_cast<double>(n);
  return fits(15) ? 1.5 : 1;
}

Point window_to_view(Point p, Size window, Size frame, Size view) {
  const Area a = frame_area(frame, window);
  if (a.w <= 0 || a.h <= 0 || view.w <= 0 || view.h <= 0) return p;
  // Floor division, so positions left of or above the picture stay negative.
  auto map = [](int v, int from, int to) {
    long long n = static_cast<long long>(v) * to;
    long long q = n / from;
    if (n % from != 0 && n < 0) --q;
    return static_cast<int>(q);
  };
  return {map(p.x - a.x, a.w, view.w), map(p.y - a.y, a.h, view.h)};
}

}  // namespace platform
