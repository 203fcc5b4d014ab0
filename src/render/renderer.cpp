#include "render/renderer.h"

#include <cassert>

namespace render {

Renderer::Renderer(int width, int height) : m_screen(width, height), m_font(Font::load_default()) {}

void Renderer::resize_screen(int width, int height) {
  if (width == m_screen.width() && height == m_screen.height()) return;
  m_screen = Bitmap(width, height);
}

void Renderer::push_target(Surface s) {
  assert(s && "push_target needs a render target; make one with make_surface()");
  m_targets.push_back(std::move(s));
}

void Renderer::pop_target() {
  if (!m_targets.empty()) m_targets.pop_back();
}

void Renderer::clear(Colour c, double alpha) {
  int a = static_cast<int>(alpha * 255 + 0.5);
  target().fill(c, static_cast<std::uint8_t>(a < 0 ? 0 : a > 255 ? 255 : a));
}

void Renderer::draw_picture(const Picture& pic, int frame, double x, double y, double xscale, double yscale,
                            double angle, double alpha) {
  Placement p{x, y, pic.xorigin, pic.yorigin, xscale, yscale, angle, alpha};
  if (m_shader) {
    const Bitmap& f = m_shader->filtered(pic, frame);
    draw_image(target(), f, f.rect(), p);
  } else {
    draw_image(target(), pic.bitmap(), pic.frame_rect(frame), p);
  }
}

void Renderer::draw_picture_quad(const Picture& pic, int frame, const PointF corners[4], double alpha) {
  if (m_shader) {
    const Bitmap& f = m_shader->filtered(pic, frame);
    draw_quad(target(), f, f.rect(), corners, alpha);
  } else {
    draw_quad(target(), pic.bitmap(), pic.frame_rect(frame), corners, alpha);
  }
}

void Renderer::draw_point(double x, double y, Colour c, double alpha) { render::draw_point(target(), x, y, c, alpha); }

void Renderer::draw_line(double x1, double y1, double x2, double y2, double width, Colour c, double alpha) {
  render::draw_line(target(), x1, y1, x2, y2, width, c, alpha);
}

void Renderer::fill_rect(double x1, double y1, double x2, double y2, Colour c, double alpha) {
  render::fill_rect(target(), x1, y1, x2, y2, c, alpha);
}

void Renderer::fill_triangle(PointF a, PointF b, PointF c, Colour col, double alpha) {
  render::fill_triangle(target(), a, b, c, col, alpha);
}

void Renderer::draw_text(double x, double y, std::string_view text, Colour c, double alpha, double xscale,
                         double yscale) {
  if (m_font) m_font->draw(target(), x, y, text, c, alpha, xscale, yscale);
}

double Renderer::text_width(std::string_view text) const { return m_font ? m_font->text_width(text) : 0; }

}  // namespace render
