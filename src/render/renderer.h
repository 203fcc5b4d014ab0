#pragma once
// Drawing state of the frame loop: the screen bitmap, the current target
// (the screen or a render target), the font and the active shader. Components
// draw through it; it forwards plain data to the rasterizer.

#include <memory>
#include <string_view>
#include <vector>

#include "render/bitmap.h"
#include "render/painter.h"
#include "render/picture.h"
#include "render/shader.h"
#include "render/text.h"

namespace render {

using Surface = std::shared_ptr<Bitmap>;

class Renderer {
 public:
  explicit Renderer(int width, int height);

  // ---- Targets ----
  // The screen: the frame as last drawn.
  Bitmap& screen() { return m_screen; }
  const Bitmap& screen() const { return m_screen; }
  void resize_screen(int width, int height);
  // Where drawing goes now: the screen, or the render target last pushed.
  Bitmap& target() { return m_targets.empty() ? m_screen : *m_targets.back(); }
  void push_target(Surface s);
  void pop_target();
  // A new render target, transparent.
  static Surface make_surface(int width, int height) { return std::make_shared<Bitmap>(width, height); }

  // ---- Shaders ----
  // Draws of pictures go through `s` until reset_shader().
  void set_shader(Shader* s) { m_shader = s; }
  void reset_shader() { m_shader = nullptr; }
  Shader* shader() const { return m_shader; }

  // ---- Drawing into the current target ----
  void clear(Colour c, double alpha = 1);
  // A frame of a picture at a placement (origin taken from the picture).
  void draw_picture(const Picture& pic, int frame, double x, double y, double xscale, double yscale,
                    double angle, double alpha);
  // Frame 0 (or `frame`) of a picture mapped onto four corners.
  void draw_picture_quad(const Picture& pic, int frame, const PointF corners[4], double alpha);
  void draw_point(double x, double y, Colour c, double alpha = 1);
  void draw_line(double x1, double y1, double x2, double y2, double width, Colour c, double alpha = 1);
  void fill_rect(double x1, double y1, double x2, double y2, Colour c, double alpha = 1);
  void fill_triangle(PointF a, PointF b, PointF c, Colour col, double alpha = 1);
  void draw_text(double x, double y, std::string_view text, Colour c, double alpha = 1, double xscale = 1,
                 double yscale = 1);
  double text_width(std::string_view text) const;

 private:
  Bitmap m_screen;
  std::vector<Surface> m_targets;
  Shader* m_shader = nullptr;
  std::unique_ptr<Font> m_font;
};

}  // namespace render
