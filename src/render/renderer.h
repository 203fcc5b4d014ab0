#pragma once
// Drawing state of the frame loop: the screen bitmap, the current target
// (the screen or a render target), the font and the active shader. Components
// draw through it; it forwards plain data to the rasterizer.
//
// The screen is the drawing surface that frames are drawn into, and it shows
// the view: an area of room pixels, scaled to the screen's size. Drawing onto
// the screen is given in room pixels; render targets are drawn in their own
// pixels. With a screen of the view's size nothing is scaled.
//
// Unchanged frames are not drawn again. Every draw onto the screen is kept as
// a command in the frame's draw list; a frame that starts with the same clear
// and issues the same commands as the last one (same pixels, placement,
// shader and value, text ...) leaves the screen as it is, which already holds
// exactly that picture. Until a command differs, the commands are only
// compared; at the first difference the screen is cleared and the commands
// so far are drawn, then drawing goes on as usual. Anything that reads or
// writes the screen in between gets the true picture at that point, and the
// pixels a command refers to are held by it, so nothing can change under it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
  // A screen of width x height pixels; text is drawn with `font` (none: no text).
  Renderer(int width, int height, std::shared_ptr<const Font> font = nullptr);

  // ---- Targets ----
  // The screen: the frame as drawn so far (the last frame between frames).
  const Bitmap& screen() const;
  // The screen for writing into directly; the frame is then drawn in full.
  Bitmap& writable_screen();
  // A screen of another size: the view is then scaled to it.
  void resize_screen(int width, int height);
  int screen_width() const { return m_screen.width(); }
  int screen_height() const { return m_screen.height(); }
  // The size of the view in room pixels (at first the screen's size).
  void set_view(int width, int height);
  int view_width() const { return m_view_w; }
  int view_height() const { return m_view_h; }
  // A rectangle of room pixels as screen pixels: those whose centres it covers.
  IntRect screen_rect(IntRect room) const;
  // The screen's pixels of a rectangle of room pixels (transparent outside the screen).
  Bitmap capture(IntRect room) const;
  // A rectangle of the frame as drawn so far in room pixels, one pixel each, whatever
  // the screen's size (transparent outside the view): what files are written from. A
  // scaled screen has the frame's draws made again at the view's size; when the
  // screen holds more than those (pixels kept from earlier frames), it is sampled back.
  Bitmap capture_room(IntRect room) const;
  // The colour on the screen at a point in room pixels.
  Rgba screen_colour(double x, double y) const;
  // Where drawing goes now: the screen, or the render target last pushed.
  Bitmap& target() { return m_targets.empty() ? writable_screen() : *m_targets.back(); }
  void push_target(Surface s);
  void pop_target();
  // A new render target, transparent.
  static Surface make_surface(int width, int height) { return std::make_shared<Bitmap>(width, height); }

  // ---- Frames ----
  // Starts a frame's drawing: the screen is cleared to `clear`, or keeps the
  // last frame's pixels when there is none (the stamp effect).
  void begin_frame(std::optional<Colour> clear);
  // Ends it: the screen then holds exactly what the frame drew.
  void end_frame();
  // Whether unchanged frames are left undrawn (on at start); off draws every frame.
  void set_frame_reuse(bool on);
  // True when the last frame was left as it was because nothing changed.
  bool frame_reused() const { return m_reused; }
  // How many turned or scaled pictures were blended from what an earlier
  // frame sampled, instead of being sampled again (tests, benchmarks).
  std::uint64_t kept_layer_draws() const { return m_kept_draws; }
  // How many times a layer was sampled whole into a kept picture (none of it kept before).
  std::uint64_t layers_sampled_whole() const { return m_sampled_whole; }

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
  // A line of whole pixels across with square ends (render::draw_thick_line): exact
  // into a render target and onto a screen of the view's size.
  void draw_thick_line(double x1, double y1, double x2, double y2, double width, Colour c, double alpha = 1);
  void fill_rect(double x1, double y1, double x2, double y2, Colour c, double alpha = 1);
  void fill_triangle(PointF a, PointF b, PointF c, Colour col, double alpha = 1);
  void draw_text(double x, double y, std::string_view text, Colour c, double alpha = 1, double xscale = 1,
                 double yscale = 1);
  double text_width(std::string_view text) const;

  // ---- Tracing (tests) ----
  // One draw of a picture: which pixels (the picture's generation), the
  // shader it went through ("" for none) and whether it was the four-corner
  // kind; or one draw of text: the text, where and in which colour.
  struct TracedDraw {
    std::uint64_t generation = 0;
    std::string shader;
    bool quad = false;
    std::string text;
    double x = 0, y = 0;
    Colour colour = 0;
    bool operator==(const TracedDraw&) const = default;
  };
  // Appends every draw of a picture or a text to `*trace` until given nullptr.
  void set_trace(std::vector<TracedDraw>* trace) { m_trace = trace; }

 private:
  // One draw, with everything its pixels depend on.
  struct Command {
    enum class Kind { Clear, Picture, Quad, Point, Line, Rect, Triangle, Text, ThickLine } kind{};
    std::shared_ptr<const Bitmap> pixels;  // Picture, Quad: held so they outlive the picture
    std::uint64_t generation = 0;
    IntRect src;
    Shader* shader = nullptr;
    double value = 0;  // the shader's uniform
    double v[8] = {};  // placement, corners or coordinates
    Colour colour = 0;
    double alpha = 1;
    std::string text;
    bool operator==(const Command&) const = default;
  };

  // Draws a command into `dst` (the one path for drawing and for catching up);
  // onto the screen, room pixels are scaled to screen pixels.
  enum class Onto { Target, Screen };
  void execute(Bitmap& dst, const Command& c, Onto onto) const;
  // Draws a command onto a screen whose size is not the view's.
  void execute_scaled(Bitmap& dst, const Command& c) const;
  // The pixels a picture command draws from (through its shader), or an empty
  // view. A draw through `map` onto `dst` has its shader fill only the part it
  // reads; without a map the whole frame is filtered.
  PixelView picture_source(const Command& c, IntRect& src, const Bitmap& dst, const Affine* map) const;
  // The same, with the part `need` of the frame's pixels filled in.
  PixelView picture_source(const Command& c, IntRect& src, IntRect need) const;

  // A picture drawn onto the screen (of the view's size), with the frame's
  // clear when it is the first draw. A turned or scaled picture is sampled
  // once into a layer kept as it lands on the screen, plus a margin; while
  // only its position changes, by whole pixels, the kept pixels are blended.
  // The sampler gives the same pixels wherever a picture lands (AnchoredMap),
  // so this changes no pixel.
  struct SampledKey {
    std::uint64_t generation = 0;
    IntRect src;
    Shader* shader = nullptr;
    double value = 0;
    Affine local;
    bool operator==(const SampledKey& o) const;
  };
  struct SampledLayer {
    SampledKey key;
    long long x = 0, y = 0;  // local position of the kept pixels' top-left
    Bitmap pixels;
    std::uint64_t used = 0;  // the frame that last drew them
    // Per row, the first run of opaque pixels [first, end), once asked for.
    mutable std::vector<std::pair<int, int>> opaque_runs;
  };
  void draw_on_screen(const Command& c, std::optional<Colour> clear) const;
  // The kept layer for `key` holding the local pixels on screen (`reach`), made
  // or moved as needed; none while a key is seen for the first time.
  const SampledLayer* sampled_layer(const Command& c, const SampledKey& key, const AnchoredMap& am,
                                    IntRect reach) const;
  // True when `c` would blend a kept layer that covers the whole screen with
  // opaque pixels (as it stands, without moving its pixels).
  bool covers_screen(const Command& c) const;
  // Frees kept layers that the last few drawn frames did not use.
  void forget_unused_layers();
  // Makes the frame's clear now, if no draw has taken it yet.
  void flush_clear() const;
  static void clear_bitmap(Bitmap& dst, const Command& c);
  bool scaled() const { return m_scale_x != 1 || m_scale_y != 1; }
  void update_scale();
  // Draws a command into the current target, and notes it when that is the screen.
  void issue(Command c);
  // While comparing: clear the screen and draw the commands matched so far,
  // then carry on drawing for real.
  // `next` is the draw that differed, when one did.
  void catch_up(const Command* next = nullptr) const;
  void trace(const Picture& pic, bool quad);

  enum class Mode { Idle, Comparing, Drawing };
  // `mutable`: a look at the screen in the middle of a frame must catch up first.
  mutable Bitmap m_screen;
  int m_view_w = 0, m_view_h = 0;
  double m_scale_x = 1, m_scale_y = 1;  // screen pixels per room pixel
  std::vector<Surface> m_targets;
  Shader* m_shader = nullptr;
  std::shared_ptr<const Font> m_font;
  std::vector<TracedDraw>* m_trace = nullptr;

  bool m_reuse = true;
  mutable Mode m_mode = Mode::Idle;
  std::optional<Colour> m_clear;  // this frame's clear
  bool m_recording = false;       // this frame's list will stand for the screen
  // Comparing: the last frame's list, of which m_matched came again so far.
  // Drawing: this frame's list. Between frames: the last frame's, if m_list_valid.
  mutable std::vector<Command> m_list;
  mutable std::size_t m_matched = 0;
  bool m_list_valid = false;
  std::optional<Colour> m_list_clear;  // the clear that went with it
  bool m_reused = false;

  mutable std::optional<Colour> m_pending_clear;  // this frame's clear, not made yet
  std::uint64_t m_frame_number = 0;
  mutable std::vector<SampledLayer> m_sampled;
  // Keys drawn lately, with their frame: a key seen again is worth keeping.
  mutable std::vector<std::pair<SampledKey, std::uint64_t>> m_seen;
  mutable std::uint64_t m_kept_draws = 0;
  mutable std::uint64_t m_sampled_whole = 0;
};

}  // namespace render
