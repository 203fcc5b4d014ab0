#pragma once
// The stretch baker: for an edge mode whose strip fraction is below 1, it cuts
// the strip along the moved edge out of the edited layer into `pic3`, resets
// the corners to the strip's rectangle, and each frame covers the strip's area
// in the background colour and draws `pic3` warped into the corners, over the
// layer, which meanwhile draws itself flat.

#include "core/app.h"

namespace tools {

class splitrap : public core::AppComponent {
 public:
  using AppComponent::AppComponent;

  // ---- Captured from the edited layer at creation ----
  double Lx = 0, Ly = 0;  // the layer's position (its picture's origin)
  double sx = 1, sy = 1;  // the layer's scales
  double frame = 0;       // the layer's current sub-image
  double W = 0, H = 0;    // the render target: the layer's displayed size, whole pixels
  double q = 0, r = 0;    // the picture's origin offset times sx and sy
  double o = 0, p = 0;    // the strip's width and height (0 when it has no pixels)
  double bg = 0;          // the room's background colour

  // The layer the strip was cut from.
  const engine::Component* source = nullptr;

  void on_create() override;
  void on_step() override;
  void on_draw() override;
  void describe(engine::FieldList& out) override;

  // The strip of edge mode `mode` cut from `picture` as this baker captured the
  // layer: its sub-image drawn flat into a W x H target, cut along the moved
  // edge. None when the strip has no pixels.
  render::PictureHandle cut_strip(render::Renderer& rr, const render::Picture& picture, int mode) const;

 private:
  // The strip's rectangle inside the render target for edge mode `mode`.
  render::IntRect crop(int mode) const;
};

// Removes the baker whose strip was cut from `layer`, if there is one: once the
// layer's picture is replaced, that strip shows a picture that is gone.
void remove_baker_of(engine::Engine& e, const engine::Component& layer);

}  // namespace tools
