#include "art/art.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

#include "platform/fonts.h"
#include "render/filters/whole_picture.h"
#include "render/painter.h"
#include "render/text.h"

namespace art {

using render::Bitmap;
using render::Colour;
using render::PictureHandle;
using render::PointF;

namespace {

const render::Font* font() {
  static const std::shared_ptr<const render::Font> f = platform::default_font();
  return f.get();
}

PictureHandle make(Bitmap b, int frames, double xo = 0, double yo = 0) {
  return std::make_shared<render::Picture>(std::move(b), frames, xo, yo);
}

Colour mix(Colour a, Colour b, double t) {
  auto ch = [&](int s) {
    double va = (a >> s) & 0xff, vb = (b >> s) & 0xff;
    return static_cast<Colour>(std::lround(va + (vb - va) * t)) << s;
  };
  return ch(0) | ch(8) | ch(16);
}

// A face with a one-pixel light edge at the top-left and a dark one at the bottom-right.
void face(Bitmap& b, int x, int y, int w, int h, Colour fill) {
  render::fill_rect(b, x, y, x + w - 1, y + h - 1, fill, 1);
  render::fill_rect(b, x, y, x + w - 1, y, mix(fill, render::kWhite, 0.35), 1);
  render::fill_rect(b, x, y, x, y + h - 1, mix(fill, render::kWhite, 0.35), 1);
  render::fill_rect(b, x, y + h - 1, x + w - 1, y + h - 1, mix(fill, 0, 0.45), 1);
  render::fill_rect(b, x + w - 1, y, x + w - 1, y + h - 1, mix(fill, 0, 0.45), 1);
}

void label(Bitmap& b, double cx, double y, const std::string& text, Colour c) {
  if (!font()) return;
  double w = font()->text_width(text);
  font()->draw(b, std::round(cx - w / 2), y, text, c, 1);
}

void arrow(Bitmap& b, double cx, double cy, bool right, Colour c) {
  double d = right ? 1 : -1;
  render::fill_triangle(b, {cx - 5 * d, cy - 8}, {cx + 6 * d, cy}, {cx - 5 * d, cy + 8}, c, 1);
}

// Folder with an arrow into it, and the layer's letter beside it: the load face.
void load_icon(Bitmap& b, int ox, Colour ink, const char* letter) {
  render::fill_rect(b, ox + 3, 9, ox + 9, 10, ink, 1);  // the tab
  render::fill_rect(b, ox + 3, 11, ox + 20, 24, ink, 1);
  render::fill_rect(b, ox + 5, 13, ox + 18, 22, mix(ink, 0, 0.55), 1);
  render::fill_rect(b, ox + 11, 14, ox + 12, 21, ink, 1);  // arrow down into it
  render::fill_triangle(b, {ox + 8.0, 18}, {ox + 15.0, 18}, {ox + 11.5, 22}, ink, 1);
  label(b, ox + 26, 9, letter, ink);
}

// Pencil, and the layer's letter beside it: the edit face.
void edit_icon(Bitmap& b, int ox, Colour ink, const char* letter) {
  render::draw_line(b, ox + 7, 23, ox + 17, 9, 4, ink, 1);
  render::fill_triangle(b, {ox + 4.0, 27}, {ox + 4.5, 22}, {ox + 9.0, 25}, ink, 1);
  label(b, ox + 26, 9, letter, ink);
}

// A film strip of three frames with its sprocket holes.
void strip_icon(Bitmap& b, int cx, int cy, Colour ink, Colour face) {
  render::fill_rect(b, cx - 17, cy - 8, cx + 16, cy + 7, ink, 1);
  for (int k = 0; k < 3; ++k)
    render::fill_rect(b, cx - 15 + k * 11, cy - 5, cx - 8 + k * 11, cy + 4, face, 1);
  for (int k = 0; k < 6; ++k) {
    render::fill_rect(b, cx - 15 + k * 6, cy - 7, cx - 14 + k * 6, cy - 7, face, 1);
    render::fill_rect(b, cx - 15 + k * 6, cy + 6, cx - 14 + k * 6, cy + 6, face, 1);
  }
}

// One framed picture: a hill under a sun.
void single_icon(Bitmap& b, int cx, int cy, Colour ink, Colour face) {
  render::fill_rect(b, cx - 11, cy - 8, cx + 10, cy + 7, ink, 1);
  render::fill_rect(b, cx - 9, cy - 6, cx + 8, cy + 5, face, 1);
  render::fill_triangle(b, {cx - 9.0, cy + 6.0}, {cx - 2.0, cy - 2.0}, {cx + 5.0, cy + 6.0}, ink, 1);
  render::fill_rect(b, cx + 3, cy - 4, cx + 6, cy - 1, ink, 1);
}

// A square, checkered while the background colour is made transparent.
void transparency_icon(Bitmap& b, int cx, int cy, Colour ink, bool transparent) {
  render::fill_rect(b, cx - 9, cy - 9, cx + 8, cy + 8, ink, 1);
  if (!transparent) return;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      if ((i + j) % 2 == 1)
        render::fill_rect(b, cx - 8 + i * 6, cy - 8 + j * 6, cx - 4 + i * 6, cy - 4 + j * 6, mix(ink, 0, 0.6),
                          1);
}

Bitmap draw_background_start() {
  Bitmap b(600, 400);
  // The hills' outlines, column by column: worked out once, not once a pixel.
  double hill1s[600], hill2s[600];
  for (int x = 0; x < 600; ++x) {
    hill1s[x] = 260 + 40 * std::sin(x / 95.0) + 18 * std::sin(x / 31.0 + 1);
    hill2s[x] = 300 + 30 * std::sin(x / 70.0 + 2.2);
  }
  for (int y = 0; y < 400; ++y) {
    Colour sky = mix(0xE0A060, 0xF0E4D8, y / 260.0);  // blue fading towards the horizon
    for (int x = 0; x < 600; ++x) {
      const double hill1 = hill1s[x], hill2 = hill2s[x];
      Colour c = sky;
      if (y > hill1) c = mix(0x5A9A6A, 0x3C6E48, (y - hill1) / 160.0);
      if (y > hill2) c = mix(0x3A7A4E, 0x2A5034, (y - hill2) / 120.0);
      b.set(x, y, render::rgba_from_colour(c));
    }
  }
  // Sun.
  for (int y = 50; y < 130; ++y)
    for (int x = 400; x < 480; ++x) {
      double d = std::hypot(x - 440.0, y - 90.0);
      if (d < 34) b.set(x, y, render::rgba_from_colour(mix(0x40D0FF, 0x90F0FF, d / 34)));
    }
  return b;
}

Bitmap draw_foreground_start() {
  Bitmap b(200, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) {
      double d = std::hypot(x - 99.5, y - 99.5);
      if (d > 96) continue;
      Colour c = d > 84 ? 0x2E3A8C : mix(0x40A8F0, 0x2060D0, (x + y) / 400.0);
      std::uint8_t a = d > 95 ? static_cast<std::uint8_t>(255 * (96 - d)) : 255;
      b.set(x, y, render::rgba_from_colour(c, a));
    }
  // A kestrel-like chevron across the disc.
  render::fill_triangle(b, {40, 110}, {100, 60}, {100, 90}, 0xF8F4F0, 1);
  render::fill_triangle(b, {160, 110}, {100, 60}, {100, 90}, 0xF8F4F0, 1);
  render::fill_triangle(b, {88, 88}, {112, 88}, {100, 150}, 0xF8F4F0, 1);
  return b;
}

PictureHandle draw_menu_picture() {
  constexpr int W = 160, H = 32, N = 13;
  Bitmap b(W * N, H);
  using namespace menu_frame;
  for (int f = 0; f < N; ++f) {
    int ox = f * W;
    face(b, ox, 0, 32, H, kFace);
    face(b, ox + 128, 0, 32, H, kFace);
    Colour box = kBoxOff;
    if (f == kEmpty) box = render::kWhite;
    if (f == kOn || f == kColorizerOn || f == kHomepage) box = kBoxOn;
    if (f == kDragging) box = kBar;  // white figures over it
    face(b, ox + 32, 0, 96, H, box);
    Colour left = kInk, right = kInk;
    if (f == kLeftPressed) {
      face(b, ox, 0, 32, H, kPressed);
      left = kBar;
    }
    if (f == kRightPressed) {
      face(b, ox + 128, 0, 32, H, kPressed);
      right = kBar;
    }
    if (f == kDragging || f == kColorizerOn) {
      // Figures are written into the arrow cells: the drag position, or the colorizer's palette and level.
      face(b, ox, 0, 32, H, kBar);
      face(b, ox + 128, 0, 32, H, kBar);
    } else if (f == kEmpty) {
      // Nothing lies left of item 0: the cell holds the number entry's words, white and black alike.
      face(b, ox, 0, 32, H, kFaceActive);
      arrow(b, ox + 144, 16, true, right);
    } else {
      arrow(b, ox + 16, 16, false, left);
      arrow(b, ox + 144, 16, true, right);
    }
  }
  return make(std::move(b), N);
}

PictureHandle draw_load_button_picture(bool background) {
  Bitmap b(64, 32);
  for (int f = 0; f < 2; ++f) {
    face(b, f * 32, 0, 32, 32, f == 1 ? kFaceActive : kFace);
    load_icon(b, f * 32, kInk, background ? "B" : "F");
  }
  return make(std::move(b), 2);
}

PictureHandle draw_edit_button_picture(bool background) {
  Bitmap b(64, 32);
  for (int f = 0; f < 2; ++f) {
    face(b, f * 32, 0, 32, 32, f == 0 ? kFaceActive : kFace);
    edit_icon(b, f * 32, kInk, background ? "B" : "F");
  }
  return make(std::move(b), 2);
}

PictureHandle draw_load_bar_picture() {
  // Frames by the bar's look: which button was used last (lit), whether the
  // background colour goes transparent (checkered square) and whether the
  // frame count is typed (lit count face, its number written over the left of it).
  constexpr int W = 192, H = 32, N = 12;
  struct Look {
    int lit;  // 0 none, 1 strip, 2 single
    bool transparent, count;
  };
  const Look looks[N] = {{0, false, false},
                         {1, false, false},
                         {2, false, false},
                         {0, true, false},
                         {1, true, false},
                         {2, true, false},
                         {},
                         {},
                         {0, false, true},
                         {1, false, true},
                         {0, true, true},
                         {1, true, true}};
  Bitmap b(W * N, H);
  for (int f = 0; f < N; ++f) {
    const int ox = f * W;
    if (f == 6 || f == 7) {
      // The save bar: one wide button, lit once released on.
      Colour fill = f == 7 ? kFaceActive : kFace;
      face(b, ox, 0, 144, H, fill);
      render::fill_rect(b, ox + 40, 7, ox + 57, 24, kInk, 1);  // a disk
      render::fill_rect(b, ox + 43, 7, ox + 54, 12, fill, 1);
      render::fill_rect(b, ox + 43, 17, ox + 54, 24, mix(kInk, 0, 0.3), 1);
      label(b, ox + 90, 9, "Save PNG", kInk);
      face(b, ox + 144, 0, 48, H, kBar);
      continue;
    }
    const Look& l = looks[f];
    const Colour strip = l.lit == 1 ? kFaceActive : kFace, single = l.lit == 2 ? kFaceActive : kFace;
    const Colour trans = l.transparent ? kFaceActive : kFace, count = l.count ? kFaceActive : kFace;
    face(b, ox, 0, 48, H, strip);
    strip_icon(b, ox + 24, 16, kInk, strip);
    face(b, ox + 48, 0, 48, H, single);
    single_icon(b, ox + 72, 16, kInk, single);
    face(b, ox + 96, 0, 48, H, trans);
    transparency_icon(b, ox + 120, 16, kInk, l.transparent);
    face(b, ox + 144, 0, 48, H, count);
    if (l.count) render::fill_rect(b, ox + 145, 6, ox + 177, 25, mix(count, 0, 0.35), 1);  // under the number
    label(b, ox + 184, 9, "\\#", kInk);  // a plain "#" would start a new line
  }
  return make(std::move(b), N);
}

PictureHandle draw_save_button_picture() {
  using namespace save_frame;
  constexpr int N = 9;
  Bitmap b(32 * N, 32);
  for (int f = 0; f < N; ++f) {
    int ox = f * 32;
    const char* tag = "";
    if (f == kBoth || f == kBothChanged) tag = "BF";
    if (f == kBack || f == kBackChanged) tag = "B";
    if (f == kFore || f == kForeChanged) tag = "F";
    bool changed = f == kBackChanged || f == kForeChanged || f == kBothChanged;
    bool saving = tag[0] != 0;
    face(b, ox, 0, 32, 32, changed ? kPressed : saving ? kFaceActive : kFace);
    Colour ink = changed ? kBar : kInk;
    if (!saving) {
      render::fill_rect(b, ox + 8, 7, ox + 23, 24, ink, 1);
      render::fill_rect(b, ox + 11, 7, ox + 20, 12, kFace, 1);
      render::fill_rect(b, ox + 11, 17, ox + 20, 24, mix(ink, 0, 0.3), 1);
    } else {
      // A small disk at the top, the choice below it.
      render::fill_rect(b, ox + 11, 3, ox + 20, 12, ink, 1);
      render::fill_rect(b, ox + 13, 3, ox + 18, 6, changed ? kPressed : kFaceActive, 1);
      label(b, ox + 16, 15, tag, ink);
    }
  }
  return make(std::move(b), N);
}

PictureHandle draw_player_bar_picture() {
  constexpr int W = 189, H = 38, N = 8;
  // Faces: 0 stopped, 1 stop pressed, 2 playing, 3 slower pressed, 4 faster pressed, 5 stepping,
  // 6 previous pressed, 7 next pressed. The cell of the running mode is lit; a pressed cell is sunk.
  enum Cell { Stop, Play, Step, Back, Fore, Stat };
  struct Span {
    int x0, x1;
  };
  const Span cells[] = {{0, 28}, {28, 50}, {50, 72}, {72, 102}, {102, 130}, {130, 189}};
  const Cell mode[N] = {Stop, Stop, Play, Play, Play, Step, Step, Step};
  const int pressed[N] = {-1, Stop, -1, Back, Fore, -1, Back, Fore};
  Bitmap b(W * N, H);
  for (int f = 0; f < N; ++f) {
    const int ox = f * W;
    const bool stepping = mode[f] == Step;
    for (int c = Stop; c <= Stat; ++c) {
      const int x0 = ox + cells[c].x0, w = cells[c].x1 - cells[c].x0;
      if (c == pressed[f]) {
        // Sunk: dark edge at the top-left, light at the bottom-right.
        render::fill_rect(b, x0, 0, x0 + w - 1, H - 1, kPressed, 1);
        render::fill_rect(b, x0, 0, x0 + w - 1, 1, mix(kPressed, 0, 0.5), 1);
        render::fill_rect(b, x0, 0, x0 + 1, H - 1, mix(kPressed, 0, 0.5), 1);
        render::fill_rect(b, x0, H - 1, x0 + w - 1, H - 1, mix(kPressed, render::kWhite, 0.5), 1);
      } else {
        face(b, x0, 0, w, H, c == mode[f] ? kFaceActive : c == Stat ? kBar : kFace);
      }
    }
    auto ink = [&](Cell c) { return c == pressed[f] ? kBar : kInk; };
    const double cy = 19;
    const double cx[] = {14, 39, 61, 87, 116};
    render::fill_rect(b, ox + 9, cy - 5, ox + 18, cy + 5, ink(Stop), 1);
    render::fill_triangle(b, {ox + cx[Play] - 4, cy - 7}, {ox + cx[Play] + 6, cy},
                          {ox + cx[Play] - 4, cy + 7}, ink(Play), 1);
    render::fill_rect(b, ox + 55, cy - 7, ox + 57, cy + 7, ink(Step), 1);
    render::fill_triangle(b, {ox + 59.0, cy - 7}, {ox + 67.0, cy}, {ox + 59.0, cy + 7}, ink(Step), 1);
    if (stepping) {
      // One sub-image back or on.
      render::fill_triangle(b, {ox + cx[Back] + 5, cy - 7}, {ox + cx[Back] - 5, cy},
                            {ox + cx[Back] + 5, cy + 7}, ink(Back), 1);
      render::fill_triangle(b, {ox + cx[Fore] - 5, cy - 7}, {ox + cx[Fore] + 5, cy},
                            {ox + cx[Fore] - 5, cy + 7}, ink(Fore), 1);
    } else {
      // Slower and faster: two arrowheads side by side.
      for (double d : {-4.5, 4.5}) {
        double bx = ox + cx[Back] + d, fx = ox + cx[Fore] + d;
        render::fill_triangle(b, {bx + 4, cy - 6}, {bx - 4, cy}, {bx + 4, cy + 6}, ink(Back), 1);
        render::fill_triangle(b, {fx - 4, cy - 6}, {fx + 4, cy}, {fx - 4, cy + 6}, ink(Fore), 1);
      }
    }
  }
  return make(std::move(b), N);
}

PictureHandle draw_top_bar_picture() {
  Bitmap b(1024, 32);
  b.fill(kBar);
  render::fill_rect(b, 0, 31, 1023, 31, mix(kBar, 0, 0.5), 1);
  return make(std::move(b), 1);
}

PictureHandle draw_bar_separator_picture() {
  Bitmap b(4, 32);
  b.fill(kBar);
  render::fill_rect(b, 1, 4, 1, 27, mix(kBar, render::kWhite, 0.25), 1);
  render::fill_rect(b, 2, 4, 2, 27, mix(kBar, 0, 0.4), 1);
  return make(std::move(b), 1);
}

PictureHandle draw_wordmark_picture() {
  Bitmap b(120, 32);
  b.fill(kBar);
  label(b, 60, 9, "Pictavine", kInk);
  return make(std::move(b), 1);
}

PictureHandle draw_palette_picture() {
  // Each frame shows its palette at work: a grey ramp from dark to bright, recoloured
  // by the colorizer's own rule at full level, so each class shows its channel.
  constexpr int W = 96, H = 32, N = 6;
  Bitmap b(W * N, H);
  for (int f = 0; f < N; ++f) {
    face(b, f * W, 0, W, H, kBar);
    for (int k = 0; k < 8; ++k) {
      const std::uint32_t grey = 0xFF000000u | static_cast<std::uint32_t>(16 + 32 * k) * 0x010101u;
      const std::uint32_t q = render::filters::recolour(grey, f + 1, 255);
      const render::Rgba c{static_cast<std::uint8_t>(q >> 16), static_cast<std::uint8_t>(q >> 8),
                           static_cast<std::uint8_t>(q), 255};
      render::fill_rect(b, f * W + 8 + k * 10, 8, f * W + 16 + k * 10, 23, render::colour_from_rgba(c), 1);
    }
  }
  return make(std::move(b), N);
}

PictureHandle draw_normal_pointer_picture() {
  // A crosshair, light with a dark outline so it reads on any picture.
  Bitmap b(15, 15);
  render::fill_rect(b, 6, 0, 8, 14, kBar, 1);
  render::fill_rect(b, 0, 6, 14, 8, kBar, 1);
  render::fill_rect(b, 7, 1, 7, 13, kInk, 1);
  render::fill_rect(b, 1, 7, 13, 7, kInk, 1);
  render::fill_rect(b, 6, 6, 8, 8, kBar, 1);
  render::fill_rect(b, 7, 7, 7, 7, kInk, 1);
  PictureHandle p = make(std::move(b), 1, 7, 7);
  p->name = "normal_pointer";
  return p;
}

PictureHandle draw_notice_corner_picture() {
  // Quarters of a disc of radius R centred where they meet, each pixel as much
  // covered as 4 x 4 samples say, so the corners come out smooth.
  constexpr int R = 8;
  Bitmap b(R * 4, R);
  const int qx[4] = {0, R, R, 0}, qy[4] = {0, 0, R, R};  // each quarter's place in the disc
  for (int f = 0; f < 4; ++f)
    for (int y = 0; y < R; ++y)
      for (int x = 0; x < R; ++x) {
        int in = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            in += std::hypot(qx[f] + x + (sx + 0.5) / 4 - R, qy[f] + y + (sy + 0.5) / 4 - R) <= R;
        b.set(f * R + x, y, render::rgba_from_colour(kNotice, static_cast<std::uint8_t>(in * 255 / 16)));
      }
  return make(std::move(b), 4);
}

}  // namespace

// The start pictures are fresh each time: a layer's picture is its own and
// changes in place when a file is loaded into it.
PictureHandle background_start_picture() {
  static const Bitmap b = draw_background_start();
  PictureHandle p = make(b, 1, 300, 200);
  p->name = kBackgroundStartName;
  return p;
}
PictureHandle foreground_start_picture() {
  static const Bitmap b = draw_foreground_start();
  PictureHandle p = make(b, 1, 100, 100);
  p->name = kForegroundStartName;
  return p;
}

// The interface pictures are made on first use and shared from then on.
render::SharedPicture menu_picture() {
  static const render::SharedPicture p = draw_menu_picture();
  return p;
}
render::SharedPicture load_bar_picture() {
  static const render::SharedPicture p = draw_load_bar_picture();
  return p;
}
render::SharedPicture save_button_picture() {
  static const render::SharedPicture p = draw_save_button_picture();
  return p;
}
render::SharedPicture player_bar_picture() {
  static const render::SharedPicture p = draw_player_bar_picture();
  return p;
}
render::SharedPicture top_bar_picture() {
  static const render::SharedPicture p = draw_top_bar_picture();
  return p;
}
render::SharedPicture bar_separator_picture() {
  static const render::SharedPicture p = draw_bar_separator_picture();
  return p;
}
render::SharedPicture wordmark_picture() {
  static const render::SharedPicture p = draw_wordmark_picture();
  return p;
}
render::SharedPicture palette_picture() {
  static const render::SharedPicture p = draw_palette_picture();
  return p;
}
render::SharedPicture normal_pointer_picture() {
  static const render::SharedPicture p = draw_normal_pointer_picture();
  return p;
}
render::SharedPicture notice_corner_picture() {
  static const render::SharedPicture p = draw_notice_corner_picture();
  return p;
}
render::SharedPicture sketch_start_picture() {
  static const render::SharedPicture p = make(Bitmap(1, 1), 1);
  return p;
}
render::SharedPicture load_button_picture(bool background) {
  static const render::SharedPicture b = draw_load_button_picture(true), f = draw_load_button_picture(false);
  return background ? b : f;
}
render::SharedPicture edit_button_picture(bool background) {
  static const render::SharedPicture b = draw_edit_button_picture(true), f = draw_edit_button_picture(false);
  return background ? b : f;
}

// ---- The colour picker and the scale panel ----

namespace {

// A fully saturated colour of a hue (degrees) at a lightness (0 black, 1 white).
Colour hue_colour(double hue, double lightness) {
  auto channel = [&](double n) {
    double k = std::fmod(n + hue / 30.0, 12.0);
    double a = std::min(lightness, 1 - lightness);
    double v = lightness - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    return static_cast<Colour>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return channel(0) | channel(8) << 8 | channel(4) << 16;
}

// A pointer drawn along a line from its tip up and to the right at 45
// degrees: `part` gives, for a distance along that line from the tip, the
// half-width and colour there (width 0 for none). Outlined in the bar's
// colour and smoothed by 4 x 4 samples a pixel.
struct PointerPart {
  double half_width;
  Colour colour;
};
template <class Part>
void draw_pointer_shape(Bitmap& b, PointF tip, double length, Part part) {
  constexpr int kSamples = 4;
  const double ux = std::sqrt(0.5), uy = -std::sqrt(0.5);
  for (int py = 0; py < b.height(); ++py)
    for (int px = 0; px < b.width(); ++px) {
      double r = 0, g = 0, bl = 0, cover = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const double dx = px + (sx + 0.5) / kSamples - tip.x, dy = py + (sy + 0.5) / kSamples - tip.y;
          const double u = dx * ux + dy * uy, v = std::fabs(dx * uy - dy * ux);
          if (u < 0 || u > length + 1) continue;
          const PointerPart inner = part(std::min(u, length));
          Colour c;
          if (u <= length && v <= inner.half_width)
            c = inner.colour;
          else if (v <= inner.half_width + 1 && inner.half_width > 0)
            c = kBar;
          else
            continue;
          r += c & 0xff, g += (c >> 8) & 0xff, bl += (c >> 16) & 0xff, cover += 1;
        }
      if (cover == 0) continue;
      const Colour c = static_cast<Colour>(std::lround(r / cover)) |
                       static_cast<Colour>(std::lround(g / cover)) << 8 |
                       static_cast<Colour>(std::lround(bl / cover)) << 16;
      const auto a = static_cast<std::uint8_t>(std::lround(255 * cover / (kSamples * kSamples)));
      b.set(px, py, render::rgba_from_colour(c, a));
    }
}

PictureHandle draw_picker_pointer_picture() {
  constexpr int kTipX = 4, kTipY = 18, kReadBelow = 24;
  Bitmap b(22, 46);
  // A glass tube with a dark point, a collar and a rubber bulb.
  draw_pointer_shape(b, {kTipX + 0.5, kTipY + 0.5}, 19, [](double u) {
    if (u < 3) return PointerPart{0.3 + u * 0.33, kInk};
    if (u < 10) return PointerPart{1.4, kInk};
    if (u < 12) return PointerPart{2.4, kEdge};
    return PointerPart{u > 17.5 ? 3.6 - (u - 17.5) * 1.2 : 3.6, kFaceActive};
  });
  // The ring around the pixel that is read: light, outlined, open in the middle.
  const int cx = kTipX, cy = kTipY + kReadBelow;
  for (int y = cy - 3; y <= cy + 3; ++y)
    for (int x = cx - 3; x <= cx + 3; ++x) {
      const int d = std::max(std::abs(x - cx), std::abs(y - cy));
      if (d == 2) b.set(x, y, render::rgba_from_colour(kInk));
      if (d == 3 || d == 1) b.set(x, y, render::rgba_from_colour(kBar, d == 1 ? 160 : 255));
    }
  PictureHandle p = make(std::move(b), 1, kTipX, kTipY);
  p->name = "picker_pointer";
  return p;
}

PictureHandle draw_pen_pointer_picture() {
  constexpr int kTipX = 1, kTipY = 18;
  Bitmap b(20, 20);
  // Lead, sharpened wood, the painted body, a metal band and the eraser.
  draw_pointer_shape(b, {kTipX + 0.5, kTipY + 0.5}, 21.5, [](double u) {
    if (u < 2.4) return PointerPart{0.4 + u * 0.45, 0x303030};
    if (u < 6.5) return PointerPart{0.4 + u * 0.45, 0x9CC8EC};
    if (u < 16.5) return PointerPart{3.3, kFaceActive};
    if (u < 18.5) return PointerPart{3.3, 0xC8C8C8};
    return PointerPart{3.3 - std::max(0.0, u - 20.5) * 1.5, 0xA08CE8};
  });
  PictureHandle p = make(std::move(b), 1, kTipX, kTipY);
  p->name = "pen_pointer";
  return p;
}

PictureHandle draw_colour_chart_picture() {
  constexpr int W = 296, H = 197;
  constexpr int kHues = 24, kCell = 12, kRowH = 11, kGridX = 4, kGridY = 4;
  const double lightness[] = {0.90, 0.81, 0.72, 0.62, 0.50, 0.40, 0.31, 0.22, 0.14};
  constexpr int kRows = sizeof lightness / sizeof lightness[0];
  Bitmap b(W, H);
  face(b, 0, 0, W, H, kBar);
  // Hues across (red first), lighter at the top, pure in the middle row, darker below.
  render::fill_rect(b, kGridX - 1, kGridY - 1, kGridX + kHues * kCell, kGridY + kRows * kRowH, 0x141010, 1);
  for (int row = 0; row < kRows; ++row)
    for (int h = 0; h < kHues; ++h)
      render::fill_rect(b, kGridX + h * kCell, kGridY + row * kRowH, kGridX + (h + 1) * kCell - 1,
                        kGridY + (row + 1) * kRowH - 1, hue_colour(h * 360.0 / kHues, lightness[row]), 1);
  // Greys from white to black.
  const int grey_y = kGridY + kRows * kRowH + 4;
  render::fill_rect(b, kGridX - 1, grey_y - 1, kGridX + kHues * kCell, grey_y + 12, 0x141010, 1);
  for (int k = 0; k < kHues; ++k) {
    const Colour v = static_cast<Colour>(std::lround(255.0 * (kHues - 1 - k) / (kHues - 1)));
    render::fill_rect(b, kGridX + k * kCell, grey_y, kGridX + (k + 1) * kCell - 1, grey_y + 11,
                      v | v << 8 | v << 16, 1);
  }
  // Chips of plain colours either side of the well.
  auto chips = [&](int x0, int y0, int cw, int ch, int cols, std::initializer_list<Colour> colours) {
    int rows = (static_cast<int>(colours.size()) + cols - 1) / cols;
    render::fill_rect(b, x0 - 1, y0 - 1, x0 + cols * cw, y0 + rows * ch, 0x141010, 1);
    int k = 0;
    for (Colour c : colours) {
      const int cx = x0 + (k % cols) * cw, cy = y0 + (k / cols) * ch;
      render::fill_rect(b, cx, cy, cx + cw - 1, cy + ch - 1, c, 1);
      ++k;
    }
  };
  const int chip_y = kChartWell.y - 1;
  // Earth and skin tones, orange and navy.
  chips(kGridX, chip_y, 27, 30, 2, {0x13458B, 0x7CB4E6, 0x008CFF, 0x80201E});
  // White, black and the six pure colours, their right edge under the grid's.
  chips(kGridX + kHues * kCell - 4 * 41, chip_y, 41, 30, 4,
        {render::kWhite, render::kRed, 0x00FFFF, render::kGreen, render::kBlack, render::kBlue, 0xFFFF00,
         0xFF00FF});
  // The well: a sunk frame the overlay fills with the picked colour.
  const render::IntRect w = kChartWell;
  render::fill_rect(b, w.x - 2, w.y - 2, w.x + w.w + 1, w.y + w.h + 1, mix(kBar, render::kWhite, 0.35), 1);
  render::fill_rect(b, w.x - 2, w.y - 2, w.x + w.w, w.y + w.h, mix(kBar, 0, 0.6), 1);
  render::fill_rect(b, w.x, w.y, w.x + w.w - 1, w.y + w.h - 1, mix(kBar, 0, 0.3), 1);
  return make(std::move(b), 1);
}

PictureHandle draw_scale_panel_picture() {
  // Cells by their columns: target, rate, largest, smallest, then the switch's place.
  constexpr int W = 315, H = 33, N = 5;
  const int starts[] = {0, 97, 159, 221, 282, W};
  Bitmap b(W * N, H);
  for (int f = 0; f < N; ++f)
    for (int c = 0; c < 5; ++c) {
      const int x0 = f * W + starts[c], w = starts[c + 1] - starts[c];
      if (c == 4) {
        face(b, x0, 0, w, H, kBar);  // under the switch
        continue;
      }
      face(b, x0, 0, w, H, f == c + 1 ? kBoxOn : kBoxOff);
    }
  return make(std::move(b), N);
}

PictureHandle draw_scale_switch_picture() {
  // A slide switch on the bar's colour: knob left on a dark track when off,
  // right on a lit track when on.
  constexpr int W = 32, H = 33;
  Bitmap b(W * 2, H);
  for (int f = 0; f < 2; ++f) {
    const int ox = f * W;
    render::fill_rect(b, ox, 0, ox + W - 1, H - 1, kBar, 1);
    const Colour track = f == 1 ? kFaceActive : mix(kBar, 0, 0.45);
    face(b, ox + 5, 11, 22, 11, track);
    face(b, ox + (f == 1 ? 16 : 4), 8, 12, 17, f == 1 ? kInk : kEdge);
    render::fill_rect(b, ox + (f == 1 ? 21 : 9), 12, ox + (f == 1 ? 22 : 10), 20, mix(kEdge, 0, 0.3), 1);
  }
  return make(std::move(b), 2);
}

}  // namespace

render::SharedPicture picker_pointer_picture() {
  static const render::SharedPicture p = draw_picker_pointer_picture();
  return p;
}
render::SharedPicture pen_pointer_picture() {
  static const render::SharedPicture p = draw_pen_pointer_picture();
  return p;
}
render::SharedPicture colour_chart_picture() {
  static const render::SharedPicture p = draw_colour_chart_picture();
  return p;
}
render::SharedPicture scale_panel_picture() {
  static const render::SharedPicture p = draw_scale_panel_picture();
  return p;
}
render::SharedPicture scale_switch_picture() {
  static const render::SharedPicture p = draw_scale_switch_picture();
  return p;
}

namespace {

void strip_symbol(Bitmap& b, int cell, double cx, double cy, Colour ink) {
  switch (cell) {
    case 0:  // left
      arrow(b, cx, cy, false, ink);
      break;
    case 1:  // right
      arrow(b, cx, cy, true, ink);
      break;
    case 2:  // up
      render::fill_triangle(b, {cx - 8, cy + 5}, {cx, cy - 6}, {cx + 8, cy + 5}, ink, 1);
      break;
    case 3:  // down
      render::fill_triangle(b, {cx - 8, cy - 5}, {cx, cy + 6}, {cx + 8, cy - 5}, ink, 1);
      break;
    case 4:  // the picker's pipette: a bulb and a slanted tube
      render::draw_line(b, cx - 6, cy + 7, cx + 3, cy - 2, 3, ink, 1);
      render::fill_rect(b, cx + 2, cy - 8, cx + 7, cy - 3, ink, 1);
      render::fill_triangle(b, {cx - 9.0, cy + 10.0}, {cx - 7.0, cy + 5.0}, {cx - 4.0, cy + 8.0}, ink, 1);
      break;
    case 5:  // confirm: a tick
      render::draw_line(b, cx - 8, cy, cx - 3, cy + 6, 3, ink, 1);
      render::draw_line(b, cx - 3, cy + 6, cx + 8, cy - 7, 3, ink, 1);
      break;
    default:  // end: a stop square
      render::fill_rect(b, cx - 6, cy - 6, cx + 5, cy + 5, ink, 1);
      break;
  }
}

PictureHandle draw_touch_strip_picture() {
  constexpr int W = 224, H = 32, N = 8;
  Bitmap b(W * N, H);
  for (int f = 0; f < N; ++f) {
    const int ox = f * W;
    render::fill_rect(b, ox, 0, ox + W - 1, H - 1, kBar, 1);
    // The gaps between the cells stay the bar's colour.
    for (int c = 0; c < static_cast<int>(std::size(kStripCells)); ++c) {
      const int x0 = ox + kStripCells[c].after + 1, w = kStripCells[c].last - kStripCells[c].after;
      const bool lit = f == c + 1;
      face(b, x0, 1, w, H - 2, lit ? kFaceActive : kFace);
      strip_symbol(b, c, x0 + w / 2.0, H / 2.0, lit ? render::kWhite : kInk);
    }
  }
  return make(std::move(b), N);
}

}  // namespace

render::SharedPicture touch_strip_picture() {
  static const render::SharedPicture p = draw_touch_strip_picture();
  return p;
}

}  // namespace art
