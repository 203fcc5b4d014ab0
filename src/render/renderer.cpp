#include "render/renderer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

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
  flush_clear();
  return m_screen;
}

Bitmap& Renderer::writable_screen() {
  if (m_mode == Mode::Comparing) catch_up();
  flush_clear();
  // Pixels written behind the list's back: it no longer tells what is on screen.
  m_recording = false;
  m_list_valid = false;
  return m_screen;
}

void Renderer::resize_screen(int width, int height) {
  if (width == m_screen.width() && height == m_screen.height()) return;
  if (m_mode == Mode::Comparing) catch_up();
  m_pending_clear.reset();  // the new screen starts blank, as a cleared old one would be replaced
  m_screen = Bitmap(width, height);
  m_recording = false;
  m_list_valid = false;
  update_scale();
}

void Renderer::set_view(int width, int height) {
  assert(width > 0 && height > 0 && "set_view needs a view of at least one pixel");
  if (width <= 0 || height <= 0 || (width == m_view_w && height == m_view_h)) return;
  if (m_mode == Mode::Comparing) catch_up();
  flush_clear();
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

Bitmap Renderer::capture_room(IntRect room) const {
  const Bitmap& shown = screen();  // caught up: the list so far is what the screen shows
  if (!scaled()) return shown.copy_rect(room);
  Bitmap view(m_view_w, m_view_h);
  // The list tells the screen's pixels when this frame (or the last) records it from its clear.
  const std::optional<Colour> clear = m_mode == Mode::Idle ? m_list_clear : m_clear;
  const bool listed = (m_mode == Mode::Idle ? m_list_valid : m_recording) && clear;
  if (listed) {
    view.fill(*clear);
    for (const Command& c : m_list) execute(view, c, Onto::Target);
  } else {
    // Each room pixel takes the screen pixel under its centre.
    for (int y = 0; y < m_view_h; ++y) {
      const int sy = std::min(static_cast<int>((y + 0.5) * m_scale_y), shown.height() - 1);
      for (int x = 0; x < m_view_w; ++x)
        view.row(y)[x] = shown.row(sy)[std::min(static_cast<int>((x + 0.5) * m_scale_x), shown.width() - 1)];
    }
  }
  return view.copy_rect(room);
}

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
  flush_clear();
  ++m_frame_number;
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
  m_pending_clear = clear;
}

void Renderer::end_frame() {
  if (m_mode == Mode::Comparing) {
    if (m_matched == m_list.size()) {
      m_reused = true;
    } else {
      catch_up();  // fewer commands than last time
    }
  }
  flush_clear();
  forget_unused_layers();
  m_mode = Mode::Idle;
  m_list_valid = m_recording;
  m_list_clear = m_clear;
  if (!m_list_valid) m_list.clear();
}

void Renderer::set_frame_reuse(bool on) {
  m_reuse = on;
  if (!on) m_list_valid = false;
}

void Renderer::catch_up(const Command* next) const {
  m_mode = Mode::Drawing;
  m_list.resize(m_matched);
  // A next draw that covers the whole screen with opaque pixels hides the
  // clear and everything drawn so far: none of it need be drawn.
  if (next && covers_screen(*next)) return;
  m_pending_clear = m_clear;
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
    catch_up(&c);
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
  const IntRect frame{0, 0, c.src.w, c.src.h};
  return picture_source(c, src, map ? sampled_rect(dst.width(), dst.height(), frame, *map) : frame);
}

PixelView Renderer::picture_source(const Command& c, IntRect& src, IntRect need) const {
  if (!c.pixels) return {};
  src = c.src;
  if (!c.shader) return *c.pixels;
  src = {0, 0, c.src.w, c.src.h};
  return c.shader->filtered(*c.pixels, c.src, c.generation, c.value, need);
}

void Renderer::flush_clear() const {
  if (m_pending_clear) clear_screen(m_screen, *m_pending_clear);
  m_pending_clear.reset();
}

void Renderer::execute(Bitmap& dst, const Command& c, Onto onto) const {
  // Screens scaled unequally across and down (the touch variant's fitted
  // frame) draw pictures as they always have, below.
  if (onto == Onto::Screen && m_scale_x == m_scale_y && c.kind == Command::Kind::Picture) {
    // The frame's clear goes with the first draw, which may cover it.
    std::optional<Colour> clear = m_pending_clear;
    m_pending_clear.reset();
    draw_on_screen(c, clear);
    return;
  }
  if (onto == Onto::Screen) flush_clear();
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

namespace {

// A layer kept as drawn stays good for this many frames that draw without it.
constexpr std::uint64_t kKeepFrames = 3;
// Room pixels kept around what is on the screen, so a picture dragged a few
// pixels is still all there.
constexpr int kSampledMargin = 64;
// Enough for both layers, one of them at two or four sub-pixel phases (a
// screen at 1.5 times the room).
constexpr std::size_t kSampledLayers = 5;
// Small pictures (the bar's buttons) cost little to sample: only draws that
// cover this share of the screen are kept.
constexpr long long kKeptShare = 16;

// Whether a draw reaching `reach` of the screen covers enough of it to be kept.
bool worth_keeping(IntRect reach, const Bitmap& screen) {
  return static_cast<long long>(reach.w) * reach.h * kKeptShare >=
         static_cast<long long>(screen.width()) * screen.height();
}

}  // namespace

bool Renderer::SampledKey::operator==(const SampledKey& o) const {
  const Affine &a = local, &b = o.local;
  return generation == o.generation && src == o.src && shader == o.shader && value == o.value && a.a == b.a &&
         a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
}

void Renderer::draw_on_screen(const Command& c, std::optional<Colour> clear) const {
  Bitmap& dst = m_screen;
  const double* v = c.v;
  const Placement p{v[0], v[1], v[2], v[3], v[4], v[5], v[6], c.alpha};
  auto flush = [&] {
    if (clear) clear_screen(dst, *clear);
    clear.reset();
  };
  // The placement's map onto the screen.
  const double k = m_scale_x;
  Affine m = placement_map(p);
  m.a *= k, m.b *= k, m.c *= k, m.d *= k, m.e *= k, m.f *= k;
  PixelView part;
  int x, y;
  if (!scaled() && c.pixels && translated_draw(*c.pixels, c.src, p, part, x, y)) {
    // A plain copy at whole pixels: with the frame's clear, in one pass.
    IntRect src;
    const PixelView img = picture_source(c, src, dst, &m);
    if (!img.empty() && translated_draw(img, src, p, part, x, y)) {
      blend_at(dst, part, x, y, c.alpha, clear);
      return;
    }
    flush();
    return;
  }
  const std::optional<AnchoredMap> am = c.pixels ? anchor_placement(p, k, k) : std::nullopt;
  const IntRect reach = am ? anchored_reach(c.src.w, c.src.h, *am, dst.rect()) : IntRect{};
  if (reach.empty()) {
    flush();
    return;
  }
  // Sampled: a layer drawn this way in an earlier frame is kept as drawn and blended.
  const SampledKey key{c.generation, c.src, c.shader, c.value, am->local};
  if (const SampledLayer* kept = worth_keeping(reach, dst) ? sampled_layer(c, key, *am, reach) : nullptr) {
    const int ix = static_cast<int>(reach.x - am->ox - kept->x),
              iy = static_cast<int>(reach.y - am->oy - kept->y);
    blend_at(dst, PixelView(kept->pixels).sub({ix, iy, reach.w, reach.h}), reach.x, reach.y, c.alpha, clear);
    ++m_kept_draws;
    return;
  }
  flush();
  IntRect src;
  const PixelView img = picture_source(c, src, dst, &m);
  if (!img.empty()) draw_anchored(dst, img, src, *am, c.alpha, dst.rect());
}

const Renderer::SampledLayer* Renderer::sampled_layer(const Command& c, const SampledKey& key,
                                                      const AnchoredMap& am, IntRect reach) const {
  SampledLayer* kept = nullptr;
  for (SampledLayer& l : m_sampled)
    if (l.key == key) kept = &l;
  // Local pixels on the screen now.
  const long long nx = reach.x - am.ox, ny = reach.y - am.oy;
  if (kept && nx >= kept->x && ny >= kept->y && nx + reach.w <= kept->x + kept->pixels.width() &&
      ny + reach.h <= kept->y + kept->pixels.height()) {
    kept->used = m_frame_number;
    return kept;
  }
  if (!kept) {
    // Only a layer drawn the same way in an earlier frame is kept: one whose
    // turn, size or shader value changes every frame is drawn straight.
    bool seen = false;
    for (const auto& [k, frame] : m_seen)
      if (k == key && frame < m_frame_number) seen = true;
    if (!seen) {
      if (m_seen.size() >= 8) m_seen.erase(m_seen.begin());
      m_seen.emplace_back(key, m_frame_number);
      return nullptr;
    }
  }
  // What is on the screen with a margin around it, as many room pixels on a larger screen.
  const int margin = static_cast<int>(std::ceil(kSampledMargin * std::max(1.0, m_scale_x)));
  const IntRect grown =
      anchored_reach(c.src.w, c.src.h, am,
                     {-margin, -margin, m_screen.width() + 2 * margin, m_screen.height() + 2 * margin});
  if (grown.empty()) return nullptr;
  SampledLayer fresh;
  fresh.key = key;
  fresh.x = grown.x - am.ox, fresh.y = grown.y - am.oy;
  // Local (x, y) is pixel (x - fresh.x, y - fresh.y) of the new pixels.
  const AnchoredMap into{am.local, -fresh.x, -fresh.y};
  IntRect src;
  const IntRect frame{0, 0, c.src.w, c.src.h};
  const Affine to_new{am.local.a, am.local.b, am.local.c - static_cast<double>(fresh.x),
                      am.local.d, am.local.e, am.local.f - static_cast<double>(fresh.y)};
  const PixelView img = picture_source(c, src, sampled_rect(grown.w, grown.h, frame, to_new));
  if (img.empty()) return nullptr;
  // What the old pixels hold is kept, moved to its new place; only the rest is sampled.
  IntRect have{};
  if (kept) {
    const long long x0 = std::max(kept->x, fresh.x), y0 = std::max(kept->y, fresh.y);
    const long long x1 = std::min(kept->x + kept->pixels.width(), fresh.x + grown.w);
    const long long y1 = std::min(kept->y + kept->pixels.height(), fresh.y + grown.h);
    if (x1 > x0 && y1 > y0)
      have = {static_cast<int>(x0 - fresh.x), static_cast<int>(y0 - fresh.y), static_cast<int>(x1 - x0),
              static_cast<int>(y1 - y0)};
  }
  const int W = grown.w, H = grown.h;
  if (kept && !have.empty() && kept->pixels.width() == W && kept->pixels.height() == H) {
    // The same size (the usual drag): the pixels move within their own
    // memory, rows in the order that never overwrites one still to move, and
    // the part that is new is made transparent before it is sampled.
    fresh.pixels = std::move(kept->pixels);
    const int from_x = static_cast<int>(have.x + fresh.x - kept->x);
    const int from_y = static_cast<int>(have.y + fresh.y - kept->y);
    auto move_rows = [&](int a, int b) {
      for (int j = a; j < b; ++j)
        std::memmove(fresh.pixels.row(have.y + j) + have.x, fresh.pixels.row(from_y + j) + from_x,
                     sizeof(std::uint32_t) * static_cast<std::size_t>(have.w));
    };
    // Rows moving by dy go in waves of |dy| rows, from the side they move
    // towards: a wave's rows are read from rows no other row of it writes.
    const int dy = have.y - from_y, wave = dy == 0 ? have.h : std::abs(dy);
    const long long work = static_cast<long long>(have.w) * wave / 4;
    if (dy > 0) {
      for (int end = have.h; end > 0; end -= wave)
        parallel_rows(std::max(0, end - wave), end, work, move_rows);
    } else {
      for (int start = 0; start < have.h; start += wave)
        parallel_rows(start, std::min(have.h, start + wave), work, move_rows);
    }
  } else {
    fresh.pixels = Bitmap(W, H);
    if (!have.empty())
      for (int j = 0; j < have.h; ++j)
        std::copy_n(
            kept->pixels.row(static_cast<int>(have.y + fresh.y - kept->y) + j) + (have.x + fresh.x - kept->x),
            have.w, fresh.pixels.row(have.y + j) + have.x);
  }
  if (have.empty()) {
    ++m_sampled_whole;
    std::fill(fresh.pixels.data(), fresh.pixels.data() + static_cast<std::size_t>(W) * H, 0u);
    draw_anchored(fresh.pixels, img, src, into, 1, fresh.pixels.rect());
  } else {
    const IntRect strips[4] = {{0, 0, W, have.y},
                               {0, have.y + have.h, W, H - have.y - have.h},
                               {0, have.y, have.x, have.h},
                               {have.x + have.w, have.y, W - have.x - have.w, have.h}};
    for (const IntRect& r : strips) {
      if (r.empty()) continue;
      for (int j = r.y; j < r.y + r.h; ++j) std::fill_n(fresh.pixels.row(j) + r.x, r.w, 0u);
      draw_anchored(fresh.pixels, img, src, into, 1, r);
    }
  }
  fresh.used = m_frame_number;
  if (kept) {
    *kept = std::move(fresh);
    return kept;
  }
  if (m_sampled.size() >= kSampledLayers) {
    auto oldest =
        std::min_element(m_sampled.begin(), m_sampled.end(),
                         [](const SampledLayer& a, const SampledLayer& b) { return a.used < b.used; });
    m_sampled.erase(oldest);
  }
  m_sampled.push_back(std::move(fresh));
  return &m_sampled.back();
}

bool Renderer::covers_screen(const Command& c) const {
  if (c.kind != Command::Kind::Picture || !c.pixels || c.alpha < 1 || m_scale_x != m_scale_y) return false;
  const double* v = c.v;
  const Placement p{v[0], v[1], v[2], v[3], v[4], v[5], v[6], c.alpha};
  const std::optional<AnchoredMap> am = anchor_placement(p, m_scale_x, m_scale_x);
  if (!am) return false;
  const SampledKey key{c.generation, c.src, c.shader, c.value, am->local};
  const SampledLayer* kept = nullptr;
  for (const SampledLayer& l : m_sampled)
    if (l.key == key) kept = &l;
  if (!kept) return false;
  const int w = m_screen.width(), h = m_screen.height();
  auto reaches = [&](const SampledLayer& l) {
    const long long x = l.x + am->ox, y = l.y + am->oy;
    return x <= 0 && y <= 0 && x + l.pixels.width() >= w && y + l.pixels.height() >= h;
  };
  if (!reaches(*kept)) {
    // Moved past its margin: this draw samples it anew anyway, so it is done
    // now, and the layer may hide what is under it again (not sampled for nothing).
    const IntRect reach = anchored_reach(c.src.w, c.src.h, *am, m_screen.rect());
    if (reach.empty() || !worth_keeping(reach, m_screen)) return false;
    kept = sampled_layer(c, key, *am, reach);
    if (!kept || !reaches(*kept)) return false;
  }
  // Screen pixel (x, y) is kept pixel (x - sx, y - sy).
  const long long sx = kept->x + am->ox, sy = kept->y + am->oy;
  if (kept->opaque_runs.empty()) {
    // Each row's first run of opaque pixels, found once for these pixels.
    kept->opaque_runs.resize(static_cast<std::size_t>(kept->pixels.height()));
    const int n = kept->pixels.width();
    parallel_rows(0, kept->pixels.height(), static_cast<long long>(n) * kept->pixels.height() / 4,
                  [&](int y0, int y1) {
                    for (int j = y0; j < y1; ++j) {
                      const std::uint32_t* row = kept->pixels.row(j);
                      int a = 0;
                      while (a < n && (row[a] >> 24) != 255) ++a;
                      int b = a;
                      while (b < n && (row[b] >> 24) == 255) ++b;
                      kept->opaque_runs[static_cast<std::size_t>(j)] = {a, b};
                    }
                  });
  }
  for (int y = 0; y < h; ++y) {
    const auto [a, b] = kept->opaque_runs[static_cast<std::size_t>(y - sy)];
    if (a + sx > 0 || b + sx < w) return false;
  }
  return true;
}

void Renderer::forget_unused_layers() {
  // Frames left as they were draw nothing: they do not age what is kept.
  if (m_mode == Mode::Comparing && m_matched == m_list.size()) return;
  std::erase_if(m_sampled, [&](const SampledLayer& l) { return l.used + kKeepFrames < m_frame_number; });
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
