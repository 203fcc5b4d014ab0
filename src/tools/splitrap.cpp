#include "tools/splitrap.h"

#include <cmath>

#include "core/instances.h"
#include "core/numbers.h"
#include "layers/layer.h"
#include "render/picture_io.h"

namespace tools {

using core::same;

namespace {

// Edge modes of `stretchy`.
using stretch::kBtm;
using stretch::kLeft;
using stretch::kRight;
using stretch::kTop;

int mode_of(double stretchy) { return static_cast<int>(std::lround(stretchy)); }
bool top_or_btm(int m) { return m == kTop || m == kBtm; }

}  // namespace

void splitrap::on_create() {
  if (st.effect != effect::kStretch || st.stretchy <= stretch::kHeight)
    return;  // nothing to bake; the every-frame rule ends it
  auto* L = engine().find_as<layers::Layer>(st.bfaoo == 1 ? instance::kBasePicture : instance::kPicture1);
  if (!L) return;
  const int m = mode_of(st.stretchy);

  // The layer as it stands. The target is the displayed size, so the strip lines up
  // with what the layer shows at any scale, not only at 1.
  Lx = L->x, Ly = L->y;
  sx = L->xscale, sy = L->yscale;
  frame = render::wrap_frame(L->image_index, L->image_number());
  W = std::round(std::fabs(L->sprite_width() * sx));
  H = std::round(std::fabs(L->sprite_height() * sy));
  q = L->xorigin() * sx;
  r = L->yorigin() * sy;
  o = top_or_btm(m) ? W : std::round(W * st.xtscl);
  p = top_or_btm(m) ? std::round(H * st.ytscl) : H;
  bg = engine().background();
  source = L;

  // The last strip goes first.
  st.pic3.reset();

  if (L->sprite) st.pic3 = cut_strip(engine().renderer(), *L->sprite, m);
  if (!st.pic3) o = p = 0;
  show(st.pic3);

  // The strip's place on the screen; earlier corner moves are reset.
  const double X0 = Lx - q, Y0 = Ly - r;
  double* t = st.tpos;
  switch (m) {
    case kTop:
      t[0] = X0, t[1] = Y0, t[2] = X0 + W, t[3] = Y0 + p;
      break;
    case kRight:
      t[0] = X0 + W - o, t[1] = Y0, t[2] = X0 + W, t[3] = Y0 + H;
      break;
    case kBtm:
      t[0] = X0, t[1] = Y0 + H - p, t[2] = X0 + W, t[3] = Y0 + H;
      break;
    case kLeft:
      t[0] = X0, t[1] = Y0, t[2] = X0 + o, t[3] = Y0 + H;
      break;
    default:
      break;
  }
  const double corners[8] = {t[0], t[1], t[2], t[1], t[2], t[3], t[0], t[3]};
  for (int k = 0; k < 8; ++k) st.tce[k] = corners[k];

  // In front of the layer, but behind whatever lay in front of it: the foreground's
  // depth is the background's minus 10 too, and the strip must not cover it.
  depth = L->depth - 10;
  behind_ties = true;
}

render::PictureHandle splitrap::cut_strip(render::Renderer& rr, const render::Picture& picture,
                                          int mode) const {
  // A strip of no pixels makes no picture.
  if (!(o > 0 && p > 0)) return nullptr;
  render::Surface target = render::Renderer::make_surface(static_cast<int>(W), static_cast<int>(H));
  rr.push_target(target);
  rr.draw_picture(picture, static_cast<int>(frame), q, r, sx, sy, 0, 1);
  rr.pop_target();
  return render::picture_from_rect(*target, crop(mode));
}

render::IntRect splitrap::crop(int mode) const {
  const int w = static_cast<int>(W), h = static_cast<int>(H), ow = static_cast<int>(o),
            ph = static_cast<int>(p);
  switch (mode) {
    case kTop:
      return {0, 0, w, ph};
    case kRight:
      return {w - ow, 0, ow, h};
    case kBtm:
      return {0, h - ph, w, ph};
    case kLeft:
      return {0, 0, ow, h};
    default:
      return {};
  }
}

void splitrap::on_step() {
  const int m = mode_of(st.stretchy);
  if (st.effect != effect::kStretch || st.stretchy < stretch::kTop || (top_or_btm(m) && same(st.ytscl, 1)) ||
      ((m == kRight || m == kLeft) && same(st.xtscl, 1))) {
    st.pic3.reset();
    sprite = nullptr;
    engine().destroy(this);
  }
}

void splitrap::on_draw() {
  if (o <= 0 || p <= 0) return;  // a strip of no pixels shows nothing
  render::Renderer& rr = engine().renderer();
  const int m = mode_of(st.stretchy);
  const double X0 = Lx - q, Y0 = Ly - r;
  const auto colour = static_cast<render::Colour>(bg);

  // Hide the flat layer under the strip. A rectangle that comes out inverted (a strip
  // under 3 pixels high in Top) is skipped rather than painted above the layer.
  auto cover = [&](double x1, double y1, double x2, double y2) {
    if (x2 >= x1 && y2 >= y1) rr.fill_rect(x1, y1, x2, y2, colour);
  };
  switch (m) {
    case kTop:
      cover(X0, Y0, X0 + o, Y0 + p - 3);
      break;
    case kRight:
      cover(X0 + W - o, Y0, X0 + W, Y0 + H);
      break;
    case kBtm:
      cover(X0, Y0 + H - p, X0 + o, Y0 + H);
      break;
    case kLeft:
      cover(X0, Y0, X0 + o - 1, Y0 + H);
      break;
    default:
      break;
  }

  // The strip, warped: only the moved edge's corners come from tce.
  if (st.effect != effect::kStretch || !st.pic3 || st.stretchy <= stretch::kHeight) return;
  // A strip that stretches nothing is not drawn.
  if ((top_or_btm(m) && same(st.ytscl, 1)) || (!top_or_btm(m) && same(st.xtscl, 1))) return;
  if (auto k = layers::edge_quad(m, st.tpos, st.tce)) rr.draw_picture_quad(*st.pic3, 0, k->data(), 1);
}

void remove_baker_of(engine::Engine& e, const engine::Component& layer) {
  auto* b = e.find_as<splitrap>(instance::kSplitrap);
  if (b && b->source == &layer) e.destroy(b);
}

void splitrap::describe(engine::FieldList& out) {
  out.add("Lx", Lx);
  out.add("Ly", Ly);
  out.add("sx", sx);
  out.add("sy", sy);
  out.add("frame", frame);
  out.add("W", W);
  out.add("H", H);
  out.add("q", q);
  out.add("r", r);
  out.add("o", o);
  out.add("p", p);
  out.add("bg", bg);
}

}  // namespace tools
