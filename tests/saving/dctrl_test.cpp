// The touch control strip's input: where its cells lie.

#include "saving/dctrl.h"

#include <gtest/gtest.h>

#include "art/art.h"
#include "test_app.h"

using testing_app::TestApp;

// The strip's picture shows a cell on exactly the columns that hit it, so what
// the finger sees is what it touches: every gap column stays the bar's colour.
TEST(TouchStrip, ItsPictureShowsEachCellWhereItIsHit) {
  TestApp t(true);
  t.start_work_room();
  auto* strip = t.app.engine.find_as<saving::dctrl>("dctrl");
  ASSERT_NE(strip, nullptr);
  const render::Bitmap& idle = strip->sprite->bitmap();
  const render::Rgba bar = render::rgba_from_colour(art::kBar);
  int cells_seen = 0, previous = saving::dctrl::kNoCell;
  for (int dx = 0; dx < strip->sprite_width(); ++dx) {
    const int cell = strip->cell_at(strip->x + dx, 1);
    // Row 1 is each cell's lit top edge; the bar shows between the cells.
    EXPECT_EQ(idle.get(dx, 1) == bar, cell == saving::dctrl::kNoCell) << "column " << dx;
    if (cell != saving::dctrl::kNoCell && cell != previous) {
      ++cells_seen;
      EXPECT_EQ(cell, cells_seen) << "cells run 1 to 7 from the left, column " << dx;
    }
    previous = cell;
  }
  EXPECT_EQ(cells_seen, saving::dctrl::kEnd);
  // Below the top bar's rows nothing is hit.
  EXPECT_EQ(strip->cell_at(strip->x + 15, 33), saving::dctrl::kNoCell);
}
