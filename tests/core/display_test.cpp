#include "core/display.h"

#include <gtest/gtest.h>

TEST(DisplayFit, FitsFourThreeWithinBaseSize) {
  struct Case {
    double dw, dh;
    int w, h;
  } cases[] = {
      {1200, 1920, 1024, 768},                         // portrait wider than 1024
      {800, 480, 640, 480},                            // landscape
      {1024, 600, 800, 600},   {1000, 601, 802, 602},  // both whole parts odd: 801.33 and 601 grow by one
      {900, 800, 1024, 768},    // narrower than 4:3 but tall enough: wider than the display
      {4000, 3000, 1024, 768},  // never larger than the base size
      {600, 600, 800, 600},     // square counts as landscape
      {480, 800, 480, 360},     // portrait narrower than 1024
  };
  for (const Case& c : cases) {
    platform::Size s = core::fit_drawing_area(c.dw, c.dh);
    EXPECT_EQ(s.w, c.w) << c.dw << "x" << c.dh;
    EXPECT_EQ(s.h, c.h) << c.dw << "x" << c.dh;
  }
}
