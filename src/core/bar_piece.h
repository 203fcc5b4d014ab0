#pragma once
// A component that only shows its picture where the room puts it: the plain
// top-bar pieces. They step aside during an export, so a saved picture never
// holds a part of the interface.

#include "core/app.h"

namespace core {

class BarPiece : public AppComponent {
 public:
  BarPiece(App& a, render::SharedPicture picture, double draw_depth)
      : AppComponent(a), m_picture(std::move(picture)), m_depth(draw_depth) {}
  void on_create() override {
    sprite = m_picture;
    depth = m_depth;
  }
  void on_step() override { visible = st.lock == 0 || st.effect == effect::kSketch; }

 private:
  render::SharedPicture m_picture;
  double m_depth;
};

}  // namespace core
