#include "render/renderer.h"

#include <algorithm>
#include <cassert>

namespace render {

Renderer::Renderer(int width, int height) : m_screen(width, height), m_font(Font::load_default()) {}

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
  if (clear) m_screen.fill(*clear);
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
  if (m_clear) m_screen.fill(*m_clear);
  for (const Command& c : m_list) execute(m_screen, c);
}

void Renderer::issue(Command c) {
  if (!m_targets.empty()) {
    execute(*m_targets.back(), c);
    return;
  }
  if (m_mode == Mode::Comparing) {
    if (m_matched < m_list.size() && m_list[m_matched] == c) {
      ++m_matched;
      return;
    }
    catch_up();
  }
  execute(m_screen, c);
  if (m_mode == Mode::Drawing && m_recording) {
    m_list.push_back(std::move(c));
  } else if (m_mode == Mode::Idle) {
    m_list_valid = false;  // drawn outside a frame
  }
}

void Renderer::execute(Bitmap& dst, const Command& c) const {
  using K = Command::Kind;
  const double* v = c.v;
  switch (c.kind) {
    case K::Clear: {
      const int a = static_cast<int>(c.alpha * 255 + 0.5);
      dst.fill(c.colour, static_cast<std::uint8_t>(a < 0 ? 0 : a > 255 ? 255 : a));
      break;
    }
    case K::Picture:
    case K::Quad: {
      if (!c.pixels) break;
      const Bitmap* img = c.pixels.get();
      IntRect src = c.src;
      if (c.shader) {
        img = &c.shader->filtered(*c.pixels, c.src, c.generation, c.value);
        src = img->rect();
      }
      if (c.kind == K::Picture) {
        draw_image(dst, *img, src, Placement{v[0], v[1], v[2], v[3], v[4], v[5], v[6], c.alpha});
      } else {
        const PointF k[4] = {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};
        draw_quad(dst, *img, src, k, c.alpha);
      }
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
