/*
 * Makes the bitmap that the touch variant's save writes. touch_picture looks up the two layers and
 * goes by st.savechoice: both layers are cut from the last rendered frame through
 * both_layers_rect, while one layer goes to draw_layer_alone, which sizes a surface with
 * layer_target and draws on it between push_target and pop_target. For a single layer, a missing
 * layer, picture or size ends in an empty bitmap, which the caller has to expect.
 */
#include "saving/touch_export.h"

#include <algorithm>
#include <cmath>

#include "core/instances.h"
#include "core/numbers.h"
#include "layers/layer.h"
#include "render/image_io.h"
#include "saving/desktop_export.h"

namespace saving {

LayerTarget layer_target(double i, double w, double h) {
  LayerTarget t;
  double tw = w, th = h;
  if (!core::same(i, 0) && w != 0 && h != 0) {
    // For i = 90 a 400 x 200 picture gives l = 400 - 10 + 5 = 395 and m = 200 - 10 + 2 + 200 =
    // 392. The sums divide by both sides, hence the tests for zero above.
    t.l = w - i / 9 + (h / w) * 10;
    t.m = h - i / 9 + w / h + w / 2;
    tw = t.l, th = t.m;
  }
  // A size that is no number or none at all makes no target.
  auto whole = [](double v) {
    // The cap comes before the rounding so that a huge size still fits an int; the picture limits
    // are left to draw_layer_alone.
    return std::isfinite(v) && v >= 0.5 ? static_cast<int>(std::lround(std::min(v, 1e6))) : 0;
  };
  t.w = whole(tw);
  t.h = whole(th);
  return t;
}

render::IntRect both_layers_rect(const layers::Layer* back, const layers::Layer* fore) {
  double farx = 0, fary = 0;
  bool any = false;
  for (const layers::Layer* l : {back, fore}) {
    if (!l) continue;
    const double fx = l->x + l->sprite_width() * l->xscale, fy = l->y + l->sprite_height() * l->yscale;
    farx = any ? std::max(farx, fx) : fx;
    fary = any ? std::max(fary, fy) : fy;
    any = true;
  }
  auto whole = [](double v) {
    // Taking the tolerance off first keeps a product a hair over 300 from adding a 301st column.
    return std::isfinite(v) && v > 0 ? static_cast<int>(std::min(std::ceil(v - core::kTolerance), 2e9)) : 0;
  };
  return {0, 0, whole(farx), whole(fary)};
}

render::Bitmap draw_layer_alone(core::App& app, layers::Layer& layer) {
  core::AppState& st = app.st;
  if (!layer.sprite || layer.sprite->frame_count() == 0) return {};
  const render::Picture& pic = *layer.sprite;
  const double i = layer.angle;
  const double w = pic.frame_width() * layer.xscale, h = pic.frame_height() * layer.yscale;
  const LayerTarget t = layer_target(i, w, h);
  if (t.w <= 0 || t.h <= 0 || !render::fits_picture_limits(t.w, t.h)) return {};
  render::Renderer& r = app.engine.renderer();
  render::Surface target = render::Renderer::make_surface(t.w, t.h);
  r.push_target(target);
  r.clear(app.engine.background(), 1);
  // The clamp needs a frame count above 0, which the first test ensures. With three frames, index
  // 2.7 draws frame 2, and so does 5.
  const int frame = std::clamp(static_cast<int>(std::floor(layer.image_index)), 0, pic.frame_count() - 1);
  const double ox = pic.xorigin, oy = pic.yorigin;
  const double px = ox + t.l / 2, py = oy + t.m / 2;
  // The four-corner draw is the edited layer's, as on screen.
  const bool corners = st.effect == effect::kStretch && st.stretchy > stretch::kHeight &&
                       core::same(st.xtscl, 1) && core::same(st.ytscl, 1) && layer.edited();
  if (!layer.shaded()) {
    auto quad = corners ? layers::edge_quad(static_cast<int>(std::lround(st.stretchy)), st.tpos, st.tce)
                        : std::nullopt;
    if (quad) {
      // The corners are room positions: the layer's box goes to the target's top-left.
      render::PointF k[4];
      // With tpos at (120, 80), a corner at (150, 90) goes to (30, 10).
      for (int c = 0; c < 4; ++c) k[c] = {(*quad)[c].x - st.tpos[0], (*quad)[c].y - st.tpos[1]};
      r.draw_picture_quad(pic, 0, k, 1);
    } else {
      r.draw_picture(pic, frame, px, py, layer.xscale, layer.yscale, i, layer.alpha);
    }
  }
  // Each shader that is on adds one draw, unscaled and unrotated.
  layer.draw_through_shaders(r, [&] { r.draw_picture(pic, frame, px, py, 1, 1, 0, layer.alpha); });
  // The pop comes before the move, as until then the renderer still draws into this bitmap.
  r.pop_target();
  return std::move(*target);
}

render::Bitmap touch_picture(core::App& app) {
  core::AppState& st = app.st;
  engine::Engine& e = app.engine;
  auto* back = e.find_as<layers::Layer>(instance::kBasePicture);
  auto* fore = e.find_as<layers::Layer>(instance::kPicture1);
  // The frame as last drawn, with the controls hidden.
  if (st.savechoice == savechoice::kBoth)
    return capture_rectangle(e.renderer(), both_layers_rect(back, fore));
  if (st.savechoice != savechoice::kBack && st.savechoice != savechoice::kFore) return {};
  layers::Layer* layer = st.savechoice == savechoice::kBack ? back : fore;
  return layer ? draw_layer_alone(app, *layer) : render::Bitmap();
}

}  // namespace saving
