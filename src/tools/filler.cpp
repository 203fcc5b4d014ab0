#include "tools/filler.h"

#include "core/instances.h"
#include "core/layout.h"
#include "tools/curser_obj.h"

namespace tools {

void filler::on_create() { depth = core::depth::kPenNib; }

void filler::on_step() {
  if (engine::Component* picker = engine().find(instance::kCurserObj)) {
    x = picker->x;
    y = picker->y;
  }
  const bool settings_row1 = st.effect == effect::kSettings && st.infoman == 1 && st.setsel == 1;
  // Between the two rules the nib keeps its visibility.
  if (st.curse != 3 && st.effect != effect::kSettings) visible = false;
  if (st.curse == 3 || settings_row1) visible = true;
}

void filler::on_draw() {
  if (!(st.curse == 3 || (st.infoman == 1 && st.effect == effect::kSettings))) return;
  render::Renderer& r = engine().renderer();
  const render::Colour c = picked_colour(st);
  // Point, shaft and body, widening away from the point.
  r.draw_line(x + 2, y + 21, x + 8, y + 15, 1, c);
  r.draw_line(x + 9, y + 14, x + 13, y + 10, 2, c);
  r.draw_line(x + 15, y + 9, x + 19, y + 4, 7, c);
}

}  // namespace tools
