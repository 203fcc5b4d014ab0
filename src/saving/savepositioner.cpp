/*
 * Works out the room rectangle a save covers, from the bounds of both pictures joined or of one
 * alone. The edges are also left in st, and when no case applies the ones already there are used.
 */
#include "saving/savepositioner.h"

#include <algorithm>

#include "core/instances.h"

namespace saving {

render::IntRect savepositioner(core::App& app, int mode) {
  core::AppState& st = app.st;
  engine::Engine& e = app.engine;
  engine::Component* back = e.find(instance::kBasePicture);
  engine::Component* fore = e.find(instance::kPicture1);
  auto edges = [&](engine::Component* l) {
    render::PixelBox b = l->bbox();
    // The box's right and bottom are its last pixels, so 1 is added: left 10 and right 19 give 20,
    // a width of 10.
    st.xboarder = b.left, st.yboarder = b.top, st.xfarboarder = b.right + 1, st.yfarboarder = b.bottom + 1;
  };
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
  return {static_cast<int>(st.xboarder), static_cast<int>(st.yboarder),
          static_cast<int>(st.xfarboarder - st.xboarder), static_cast<int>(st.yfarboarder - st.yboarder)};
}

}  // namespace saving
