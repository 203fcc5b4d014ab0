#include "render/renderer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "render/parallel.h"

namespace render {

namespace {

// Pixels [lo, hi) of room pixels as screen pixels at `scale`: those whose
// centres fall inside. A span that shrinks below a pixel keeps the one its
// middle lands in, so thin things stay visible when scaled down.
void screen_span(double lo, double hi, double scale, double& out_lo, double& out_hi) {
  out_lo = std::ceil(lo * scale - 0.5);
  out_hi = std::ceil(hi * scale - 0.5);
  if (out_hi <= out_lo) {
    out_lo = std::floor((lo + hi) / 2 * scale);
    out_hi = out_lo + 1;
  }
}

// The screen cleared to one colour, its rows shared out like a draw's.
void clear_screen(Bitmap& screen, Colour c) {
  const std::uint32_t px = premultiply(rgba_from_colour(c, 255));
  parallel_rows(
      0, screen.height(), static_cast<long long>(screen.width()) * screen.height(), [&](int a, int b) {
        std::fill(screen.row(a), screen.row(a) + static_cast<std::size_t>(b - a) * screen.width(), px);
      });
}

}  // namespace

Renderer::Renderer(int width, int height, std::shared_ptr<const Font> font)
    : m_screen(width, height), m_view_w(width), m_view_h(height), m_font(std::move(font)) {}

// ---- Targets ------------------------------------------------------------------

const Bitmap& Renderer::screen() const {
  if (m_mode == Mode::Comparing) catch_up();
  return m_screen;
}

Bitmap& Renderer::writable_screen() {
  if (m_mode == Mode::Comparing) catch_up();
  // Pixels written behind the list's back: it no longer tells what is on screen.
  m_recording = false;
  m_list_valid = false;
  return m_screen;
}

void Renderer::resize_screen(int width, int height) {
  if (width == m_screen.width() && height == m_screen.height()) return;
  if (m_mode == Mode::Comparing) catch_up();
  m_screen = Bitmap(width, height);
  m_recording = false;
  m_list_valid = false;
  update_scale();
}

void Renderer::set_view(int width, int height) {
  assert(width > 0 && height > 0 && "set_view needs a view of at least one pixel");
  if (width <= 0 || height <= 0 || (width == m_view_w && height == m_view_h)) return;
  if (m_mode == Mode::Comparing) catch_up();
  m_view_w = width;
  m_view_h = height;
  // The same commands would now land elsewhere.
  m_recording = false;
  m_list_valid = false;
  update_scale();
}

void Renderer::update_scale() {
  m_scale_x = m_view_w > 0 ? static_cast<double>(m_screen.width()) / m_view_w : 1;
  m_scale_y = m_view_h > 0 ? static_cast<double>(m_screen.height()) / m_view_h : 1;
}

IntRect Renderer::screen_rect(IntRect room) const {
  if (room.empty()) return {};
  double x0, x1, y0, y1;
  screen_span(room.x, static_cast<double>(room.x) + room.w, m_scale_x, x0, x1);
  screen_span(room.y, static_cast<double>(room.y) + room.h, m_scale_y, y0, y1);
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

Bitmap Renderer::capture(IntRect room) const { return screen().copy_rect(screen_rect(room)); }

Rgba Renderer::screen_colour(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return {};
  const double sx = std::floor(x * m_scale_x), sy = std::floor(y * m_scale_y);
  if (sx < 0 || sy < 0 || sx >= m_screen.width() || sy >= m_screen.height()) return {};
  return screen().get(static_cast<int>(sx), static_cast<int>(sy));
}

void Renderer::push_target(Surface s) {
  assert(s && "push_target needs a render target; make one with make_surface()");
  m_targets.push_back(std::move(s));
}

void Renderer::pop_target() {
  if (!m_targets.empty()) m_targets.pop_back();
}

// ---- Frames -------------------------------------------------------------------

void Renderer::begin_frame(std::optional<Colour> clear) {
  if (m_mode == Mode::Comparing) catch_up();
  m_clear = clear;
  m_reused = false;
  m_recording = m_reuse && clear.has_value();
  if (m_recording && m_list_valid && m_list_clear == clear && m_targets.empty()) {
    m_mode = Mode::Comparing;
    m_matched = 0;
    return;
  }
  m_mode = Mode::Drawing;
  m_list.clear();
  if (clear) clear_screen(m_screen, *clear);
}

void Renderer::end_frame() {
  if (m_mode == Mode::Comparing) {
    if (m_matched == m_list.size()) {
      m_reused = true;
    } else {
      catch_up();  // fewer commands than last time
    }
  }
  m_mode = Mode::Idle;
  m_list_valid = m_recording;
  m_list_clear = m_clear;
  if (!m_list_valid) m_list.clear();
}

void Renderer::set_frame_reuse(bool on) {
  m_reuse = on;
  if (!on) m_list_valid = false;
}

void Renderer::catch_up() const {
  m_mode = Mode::Drawing;
  m_list.resize(m_matched);
  if (m_clear) clear_screen(m_screen, *m_clear);
  for (const Command& c : m_list) execute(m_screen, c, Onto::Screen);
}

void Renderer::issue(Command c) {
  if (!m_targets.empty()) {
    execute(*m_targets.back(), c, Onto::Target);
    return;
  }
  if (m_mode == Mode::Comparing) {
    if (m_matched < m_list.size() && m_list[m_matched] == c) {
      ++m_matched;
      return;
    }
    catch_up();
  }
  execute(m_screen, c, Onto::Screen);
  if (m_mode == Mode::Drawing && m_recording) {
    m_list.push_back(std::move(c));
  } else if (m_mode == Mode::Idle) {
    m_list_valid = false;  // drawn outside a frame
  }
}

PixelView Renderer::picture_source(const Command& c, IntRect& src, const Bitmap& dst,
                                   const Affine* map) const {
  if (!c.pixels) return {};
  src = c.src;
  if (!c.shader) return *c.pixels;
  const IntRect frame{0, 0, c.src.w, c.src.h};
  const IntRect need = map ? sampled_rect(dst.width(), dst.height(), frame, *map) : frame;
  src = frame;
  return c.shader->filtered(*c.pixels, c.src, c.generation, c.value, need);
}

void Renderer::execute(Bitmap& dst, const Command& c, Onto onto) const {
  if (onto == Onto::Screen && scaled()) {
    execute_scaled(dst, c);
    return;
  }
  using K = Command::Kind;
  const double* v = c.v;
  switch (c.kind) {
    case K::Clear:
      clear_bitmap(dst, c);
      break;
    case K::Picture: {
      const Placement p{v[0], v[1], v[2], v[3], v[4], v[5], v[6], c.alpha};
      const Affine m = placement_map(p);
      IntRect src;
      const PixelView img = picture_source(c, src, dst, &m);
      if (img.empty()) break;
      draw_image(dst, img, src, p);
      break;
    }
    case K::Quad: {
      IntRect src;
      const PixelView img = picture_source(c, src, dst, nullptr);
      if (img.empty()) break;
      const PointF k[4] = {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};
      draw_quad(dst, img, src, k, c.alpha);
      break;
    }
    case K::Point:
      render::draw_point(dst, v[0], v[1], c.colour, c.alpha);
      break;
    case K::Line:
      render::draw_line(dst, v[0], v[1], v[2], v[3], v[4], c.colour, c.alpha);
      break;
    case K::Rect:
      render::fill_rect(dst, v[0], v[1], v[2], v[3], c.colour, c.alpha);
      break;
    case K::Triangle:
      render::fill_triangle(dst, {v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, c.colour, c.alpha);
      break;
    case K::Text:
      if (m_font) m_font->draw(dst, v[0], v[1], c.text, c.colour, c.alpha, v[2], v[3]);
      break;
    case K::ThickLine:
      render::draw_thick_line(dst, v[0], v[1], v[2], v[3], v[4], c.colour, c.alpha);
      break;
  }
}

void Renderer::clear_bitmap(Bitmap& dst, const Command& c) {
  const int a = static_cast<int>(c.alpha * 255 + 0.5);
  dst.fill(c.colour, static_cast<std::uint8_t>(a < 0 ? 0 : a > 255 ? 255 : a));
}

void Renderer::execute_scaled(Bitmap& dst, const Command& c) const {
  using K = Command::Kind;
  const double* v = c.v;
  const double kx = m_scale_x, ky = m_scale_y;
  auto at = [&](double x, double y) { return PointF{x * kx, y * ky}; };
  // Whole room pixels from column i0 to i1 and row j0 to j1 (all included).
  auto fill_pixels = [&](double i0, double j0, double i1, double j1) {
    if (!std::isfinite(i0) || !std::isfinite(j0) || !std::isfinite(i1) || !std::isfinite(j1)) return;
    double x0, x1, y0, y1;
    screen_span(std::min(i0, i1), std::max(i0, i1) + 1, kx, x0, x1);
    screen_span(std::min(j0, j1), std::max(j0, j1) + 1, ky, y0, y1);
    render::fill_rect(dst, x0, y0, x1 - 1, y1 - 1, c.colour, c.alpha);
  };
  switch (c.kind) {
    case K::Clear:
      clear_bitmap(dst, c);
      break;
    case K::Picture: {
      Affine m = placement_map(Placement{v[0], v[1], v[2], v[3], v[4], v[5], v[6], c.alpha});
      m.a *= kx, m.b *= kx, m.c *= kx;
      m.d *= ky, m.e *= ky, m.f *= ky;
      IntRect src;
      const PixelView img = picture_source(c, src, dst, &m);
      if (img.empty()) break;
      draw_image_mapped(dst, img, src, m, c.alpha);
      break;
    }
    case K::Quad: {
      IntRect src;
      const PixelView img = picture_source(c, src, dst, nullptr);
      if (img.empty()) break;
      const PointF k[4] = {at(v[0], v[1]), at(v[2], v[3]), at(v[4], v[5]), at(v[6], v[7])};
      draw_quad(dst, img, src, k, c.alpha);
      break;
    }
    case K::Point:
      fill_pixels(std::floor(v[0]), std::floor(v[1]), std::floor(v[0]), std::floor(v[1]));
      break;
    case K::Line: {
      if (!(v[4] > 1)) {
        // A thin line stays one pixel thin, between the centres of its end pixels.
        const PointF a = at(std::floor(v[0]) + 0.5, std::floor(v[1]) + 0.5);
        const PointF b = at(std::floor(v[2]) + 0.5, std::floor(v[3]) + 0.5);
        render::draw_line(dst, a.x, a.y, b.x, b.y, 1, c.colour, c.alpha);
      } else if (v[0] == v[2] && v[1] == v[3]) {
        const double half = v[4] / 2;
        fill_pixels(std::floor(v[0] - half), std::floor(v[1] - half), std::floor(v[0] + half - 1),
                    std::floor(v[1] + half - 1));
      } else {
        // The line's rectangle, scaled: its width follows the scale across it.
        PointF q[4];
        line_corners(v[0], v[1], v[2], v[3], v[4], q);
        for (PointF& p : q) p = at(p.x, p.y);
        render::fill_triangle(dst, q[0], q[1], q[2], c.colour, c.alpha);
        render::fill_triangle(dst, q[0], q[2], q[3], c.colour, c.alpha);
      }
      break;
    }
    case K::Rect:
      fill_pixels(std::floor(v[0]), std::floor(v[1]), std::floor(v[2]), std::floor(v[3]));
      break;
    case K::Triangle:
      render::fill_triangle(dst, at(v[0], v[1]), at(v[2], v[3]), at(v[4], v[5]), c.colour, c.alpha);
      break;
    case K::Text:
      if (m_font) m_font->draw(dst, v[0] * kx, v[1] * ky, c.text, c.colour, c.alpha, v[2] * kx, v[3] * ky);
      break;
    case K::ThickLine: {
      // The same rectangle as unscaled, scaled: exact pixels need the view's size.
      if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || !std::isfinite(v[3])) break;
      const double w = std::max(1.0, std::round(v[4])), h = w / 2;
      const PointF a{std::floor(v[0]) + 0.5, std::floor(v[1]) + 0.5};
      const PointF b{std::floor(v[2]) + 0.5, std::floor(v[3]) + 0.5};
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      if (!(len > 0)) {
        fill_pixels(a.x - 0.5 + std::ceil(-h), a.y - 0.5 + std::ceil(-h), a.x - 0.5 + std::ceil(h) - 1,
                    a.y - 0.5 + std::ceil(h) - 1);
        break;
      }
      const double ux = (b.x - a.x) / len * h, uy = (b.y - a.y) / len * h;
      PointF q[4];
      line_corners(a.x - ux, a.y - uy, b.x + ux, b.y + uy, w, q);
      for (PointF& p : q) p = at(p.x, p.y);
      render::fill_triangle(dst, q[0], q[1], q[2], c.colour, c.alpha);
      render::fill_triangle(dst, q[0], q[2], q[3], c.colour, c.alpha);
      break;
    }
  }
}

void Renderer::trace(const Picture& pic, bool quad) {
  if (!m_trace) return;
  TracedDraw d;
  d.generation = pic.generation();
  d.shader = m_shader ? m_shader->name() : std::string();
  d.quad = quad;
  m_trace->push_back(std::move(d));
}

// ---- Drawing ------------------------------------------------------------------

void Renderer::clear(Colour c, double alpha) {
  Command cmd;
  cmd.kind = Command::Kind::Clear;
  cmd.colour = c;
  cmd.alpha = alpha;
  issue(std::move(cmd));
}

void Renderer::draw_picture(const Picture& pic, int frame, double x, double y, double xscale, double yscale,
                            double angle, double alpha) {
  trace(pic, false);
  Command c;
  c.kind = Command::Kind::Picture;
  c.pixels = pic.pixels();
  c.generation = pic.generation();
  c.src = pic.frame_rect(frame);
  if (m_shader) c.shader = m_shader, c.value = m_shader->uniform_value();
  const double v[8] = {x, y, pic.xorigin, pic.yorigin, xscale, yscale, angle, 0};
  std::copy(v, v + 8, c.v);
  c.alpha = alpha;
  issue(std::move(c));
}

void Renderer::draw_picture_quad(const Picture& pic, int frame, const PointF corners[4], double alpha) {
  trace(pic, true);
  Command c;
  c.kind = Command::Kind::Quad;
  c.pixels = pic.pixels();
  c.generation = pic.generation();
  c.src = pic.frame_rect(frame);
  if (m_shader) c.shader = m_shader, c.value = m_shader->uniform_value();
  for (int k = 0; k < 4; ++k) c.v[2 * k] = corners[k].x, c.v[2 * k + 1] = corners[k].y;
  c.alpha = alpha;
  issue(std::move(c));
}

void Renderer::draw_point(double x, double y, Colour col, double alpha) {
  Command c;
  c.kind = Command::Kind::Point;
  c.v[0] = x, c.v[1] = y;
  c.colour = col, c.alpha = alpha;
  issue(std::move(c));
}

void Renderer::draw_line(double x1, double y1, double x2, double y2, double width, Colour col, double alpha) {
  Command c;
  c.kind = Command::Kind::Line;
  c.v[0] = x1, c.v[1] = y1, c.v[2] = x2, c.v[3] = y2, c.v[4] = width;
  c.colour = col, c.alpha = alpha;
  issue(std::move(c));
}

void Renderer::draw_thick_line(double x1, double y1, double x2, double y2, double width, Colour col,
                               double alpha) {
  Command c;
  c.kind = Command::Kind::ThickLine;
  c.v[0] = x1, c.v[1] = y1, c.v[2] = x2, c.v[3] = y2, c.v[4] = width;
  c.colour = col, c.alpha = alpha;
  issue(std::move(c));
}

void Renderer::fill_rect(double x1, double y1, double x2, double y2, Colour col, double alpha) {
  Command c;
  c.kind = Command::Kind::Rect;
  c.v[0] = x1, c.v[1] = y1, c.v[2] = x2, c.v[3] = y2;
  c.colour = col, c.alpha = alpha;
  issue(std::move(c));
}

void Renderer::fill_triangle(PointF a, PointF b, PointF p, Colour col, double alpha) {
  Command c;
  c.kind = Command::Kind::Triangle;
  c.v[0] = a.x, c.v[1] = a.y, c.v[2] = b.x, c.v[3] = b.y, c.v[4] = p.x, c.v[5] = p.y;
  c.colour = col, c.alpha = alpha;
  issue(std::move(c));
}

void Renderer::draw_text(double x, double y, std::string_view text, Colour col, double alpha, double xscale,
                         double yscale) {
  Command c;
  c.kind = Command::Kind::Text;
  c.v[0] = x, c.v[1] = y, c.v[2] = xscale, c.v[3] = yscale;
  c.colour = col, c.alpha = alpha;
  c.text = std::string(text);
  if (m_trace) {
    TracedDraw d;
    d.text = c.text, d.x = x, d.y = y, d.colour = col;
    m_trace->push_back(std::move(d));
  }
  issue(std::move(c));
}

double Renderer::text_width(std::string_view text) const { return m_font ? m_font->text_width(text) : 0; }

}  // namespace render
