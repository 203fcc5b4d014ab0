#pragma once
// What the touch variant saves (touch_save.h names the file and writes it):
// both layers are a rectangle of the rendered frame; one layer is drawn afresh
// into a render target through the same shaders as on screen.

#include <string>

#include "core/app.h"

namespace layers {
class Layer;
}

namespace saving {

// The render target's size for one layer: the frame times the scales, and for
// a turned layer the size that holds it turned (l x m); l and m are also the
// offsets the picture is drawn at. Sizes are whole pixels, rounded.
struct LayerTarget {
  double l = 0, m = 0;  // 0 for an unturned layer
  int w = 0, h = 0;
};
LayerTarget layer_target(double angle, double w, double h);

// The rectangle of the rendered frame that both layers are saved from: from
// the top-left corner to the farthest position plus drawn size of the two.
render::IntRect both_layers_rect(const layers::Layer* back, const layers::Layer* fore);

// Draws one layer afresh into a new render target of its target size: the
// room's background colour, then the layer as the export draws it. Empty when
// no target can be made (no picture, or no size).
render::Bitmap draw_layer_alone(core::App& app, layers::Layer& layer);

// The picture the export writes, by `savechoice`, in room pixels at the pictures'
// own proportions: for both layers the rectangle of the frame as last drawn, one
// room pixel each whatever the display; for one layer that layer drawn alone.
// Empty when there is none to write.
render::Bitmap touch_picture(core::App& app);

}  // namespace saving
