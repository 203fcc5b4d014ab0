#include "tools/colorchart.h"

#include "art/art.h"
#include "core/layout.h"

namespace tools {

void colorchart::on_create() {
  sprite = art::colour_chart_picture();
  image_speed = 0;
  depth = core::depth::kToolPanel;
  tick = 0;
  set_timer(kTickTimer, 5);
  // On the sketch strip the chart is stretched to stay readable and moved under the stretched bar.
  if (st.candraw == 1) {
    yscale = 5.333333333333333 / 1.9;
    y = 176;
  }
}

void colorchart::describe(engine::FieldList& out) { out.add("tick", tick); }

void colorchart::on_timer(int n) {
  if (n == kTickTimer) tick = 1;
}

void colorchart::on_step() {
  if (st.curse != 3 && tick == 1 && st.effect != effect::kSettings) engine().destroy(this);
}

}  // namespace tools
