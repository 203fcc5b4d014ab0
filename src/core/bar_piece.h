#pragma once
// A component that only shows its picture where the room puts it: the plain
// top-bar pieces, and the stand-ins for components whose behaviour lives
// in their own class once it is written. Pieces with a picture step aside
// during an export, so a saved picture never holds a part of the interface.

#include "core/app.h"

namespace core {

class BarPiece : public AppComponent {
 public:
  BarPiece(App& a, render::PictureHandle picture, double draw_depth, bool shown = true)
      : AppComponent(a), m_picture(std::move(picture)), m_depth(draw_depth), m_shown(shown) {}
  void on_create() override {
    sprite = m_picture;
    depth = m_depth;
    visible = m_shown;
  }
  void on_step() override {
    if (m_picture && m_shown) visible = st.lock == 0 || st.effect == 7;
  }

 private:
  render::PictureHandle m_picture;
  double m_depth;
  bool m_shown;
};

}  // namespace core
