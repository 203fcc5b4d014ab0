#include "saving/savepositioner.h"

#include <algorithm>

namespace saving {

void savepositioner(core::App& app, int mode) {
  core::AppState& st = app.st;
  engine::Engine& e = app.engine;
  engine::Component* back = e.find("base_picture");
  engine::Component* fore = e.find("picture1");
  auto edges = [&](engine::Component* l) {
    render::PixelBox b = l->bbox();
    st.xboarder = b.left, st.yboarder = b.top, st.xfarboarder = b.right + 1, st.yfarboarder = b.bottom + 1;
  };
  // 1-3. The rectangle.
  if (mode == 0 && back && fore) {
    render::PixelBox a = back->bbox(), b = fore->bbox();
    st.xboarder = std::min(a.left, b.left);
    st.yboarder = std::min(a.top, b.top);
    st.xfarboarder = std::max(a.right, b.right) + 1;
    st.yfarboarder = std::max(a.bottom, b.bottom) + 1;
  } else if (mode == 1 && back) {
    edges(back);
  } else if (mode == 2 && fore) {
    edges(fore);
  }
  // 4. The export starts two frames later, once the controls have hidden.
  if (st.saveorload != 3) return;
  if (st.osys == 0) {
    if (engine::Component* bar = e.find("camera")) bar->set_timer(2, 2);
  } else {
    if (engine::Component* strip = e.find("dctrl")) strip->set_timer(3, 2);
    st.lock = 1;
  }
}

}  // namespace saving
