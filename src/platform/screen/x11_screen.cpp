// The screen-drawing library on X11: drawings live in one override-redirect
// window covering the screen, whose shape is exactly the drawn pixels (SHAPE
// extension) and whose input region is empty, so it shows over every window
// and clicks pass through to the windows below. What is drawn goes into a
// server-side pixmap that is the window's background, so the X server itself
// repaints the drawings whenever anything moves; nothing here waits for
// events, except to raise the drawings again above a window that appears.
//
// This is the X11 driver under the library's front (screen_front.cpp): the
// caller's thread never talks to the X server; a thread of the library's own,
// with its own connection, draws the queue in batches (one shape update a
// batch).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/screen/screen_commands.h"
#include "platform/screen/screen_draw.h"
#include "platform/screen/screen_driver.h"

namespace {

constexpr auto kConnectWait = std::chrono::milliseconds(300);
// How often the drawing thread looks whether another window went above the drawings.
constexpr auto kRestackCheck = std::chrono::milliseconds(30);
// How far beyond the screen a position may lie and still be sent (16-bit positions).
constexpr int kReach = 4096;

using pvscreen_common::Bitmap;
using pvscreen_common::Command;
using pvscreen_common::Pen;

// ---- The drawing thread ----

class Painter {
 public:
  // Connects and makes the window; false when the display cannot do it.
  int connect();
  void run();

 private:
  void execute(const Command& c);
  // Cuts a line to the screen; false when none of it can show.
  bool clip_line(int e[4], int width) const;
  unsigned long pixel(std::uint32_t bgr) const;
  void use_pen(const Pen& pen, bool fill);
  void cover_mask_rect(int x, int y, int w, int h);
  void show();
  void clear();

  Display* m_dpy = nullptr;
  Window m_win = 0;
  Pixmap m_pix = 0, m_mask = 0;
  GC m_gc = nullptr, m_mask_gc = nullptr;
  int m_w = 0, m_h = 0;
  XFontStruct* m_font = nullptr;
  Visual* m_visual = nullptr;
  int m_depth = 0;
  std::vector<Pixmap> m_bitmaps;  // by number - 1
  std::vector<std::pair<int, int>> m_bitmap_sizes;
  bool m_drawn = false;  // the mask changed since the shape was set
};

// X errors of our own requests (a bitmap too large for the server, say) must
// not end the program, nor must losing our connection (the X server going
// away): the drawing thread then just stops. Other connections' errors go to
// whoever handled them before.
XErrorHandler g_previous_handler = nullptr;
XIOErrorHandler g_previous_io_handler = nullptr;
Display* g_our_display = nullptr;
bool g_connection_lost = false;
int on_x_error(Display* d, XErrorEvent* e) {
  if (d == g_our_display) return 0;
  return g_previous_handler ? g_previous_handler(d, e) : 0;
}
int on_io_error(Display* d) {
  if (d == g_our_display) return 0;
  return g_previous_io_handler ? g_previous_io_handler(d) : 0;
}
// Called instead of exit() once our connection is gone; Xlib calls on it do nothing after.
void on_connection_lost(Display*, void*) { g_connection_lost = true; }

int Painter::connect() {
  m_dpy = XOpenDisplay(nullptr);
  if (!m_dpy) return PVSCREEN_NO_DISPLAY;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // Clicks pass through only with input shapes, which came with SHAPE 1.1.
  if (!XShapeQueryExtension(m_dpy, &event_base, &error_base) || !XShapeQueryVersion(m_dpy, &major, &minor) ||
      major < 1 || (major == 1 && minor < 1)) {
    XCloseDisplay(m_dpy);
    m_dpy = nullptr;
    return PVSCREEN_NO_SHAPES;
  }
  g_our_display = m_dpy;
  g_connection_lost = false;
  // (A second connection after a lost one must not make us our own predecessor.)
  if (XErrorHandler before = XSetErrorHandler(on_x_error); before != on_x_error) g_previous_handler = before;
  if (XIOErrorHandler before = XSetIOErrorHandler(on_io_error); before != on_io_error)
    g_previous_io_handler = before;
  XSetIOErrorExitHandler(m_dpy, on_connection_lost, nullptr);
  const int screen = DefaultScreen(m_dpy);
  const Window root = RootWindow(m_dpy, screen);
  m_w = DisplayWidth(m_dpy, screen), m_h = DisplayHeight(m_dpy, screen);
  m_visual = DefaultVisual(m_dpy, screen);
  m_depth = DefaultDepth(m_dpy, screen);
  m_pix = XCreatePixmap(m_dpy, root, m_w, m_h, m_depth);
  m_mask = XCreatePixmap(m_dpy, root, m_w, m_h, 1);
  m_gc = XCreateGC(m_dpy, m_pix, 0, nullptr);
  m_mask_gc = XCreateGC(m_dpy, m_mask, 0, nullptr);
  m_font = XQueryFont(m_dpy, XGContextFromGC(m_gc));
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixmap = m_pix;
  a.border_pixel = 0;
  a.save_under = False;
  m_win = XCreateWindow(m_dpy, root, 0, 0, m_w, m_h, 0, m_depth, InputOutput, m_visual,
                        CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWSaveUnder, &a);
  XStoreName(m_dpy, m_win, "screen drawings overlay");
  // Nothing shown and nothing clicked until something is drawn.
  XShapeCombineRectangles(m_dpy, m_win, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  clear();
  // Told of windows that appear or move, to stay above them.
  XSelectInput(m_dpy, root, SubstructureNotifyMask);
  XMapRaised(m_dpy, m_win);
  XSync(m_dpy, False);
  return PVSCREEN_READY;
}

bool Painter::clip_line(int e[4], int width) const {
  // Liang-Barsky against the screen with room for the pen's square ends.
  const double pad = width + 2.0;
  const double lo[2] = {-pad, -pad}, hi[2] = {m_w + pad, m_h + pad};
  double t0 = 0, t1 = 1;
  const double p0[2] = {double(e[0]), double(e[1])}, d[2] = {double(e[2] - e[0]), double(e[3] - e[1])};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (p0[k] < lo[k] || p0[k] > hi[k]) return false;
      continue;
    }
    double a = (lo[k] - p0[k]) / d[k], b = (hi[k] - p0[k]) / d[k];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a), t1 = std::min(t1, b);
  }
  if (t0 > t1) return false;
  const int x1 = static_cast<int>(std::lround(p0[0] + t0 * d[0])),
            y1 = static_cast<int>(std::lround(p0[1] + t0 * d[1]));
  const int x2 = static_cast<int>(std::lround(p0[0] + t1 * d[0])),
            y2 = static_cast<int>(std::lround(p0[1] + t1 * d[1]));
  e[0] = x1, e[1] = y1, e[2] = x2, e[3] = y2;
  return true;
}

unsigned long Painter::pixel(std::uint32_t bgr) const {
  const unsigned r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
  // Each channel scaled into its mask, whatever the visual's layout.
  auto place = [](unsigned v, unsigned long mask) -> unsigned long {
    if (!mask) return 0;
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while ((mask >> (shift + bits)) & 1) ++bits;
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(v) << (bits - 8) : v >> (8 - bits);
    return scaled << shift;
  };
  return place(r, m_visual->red_mask) | place(g, m_visual->green_mask) | place(b, m_visual->blue_mask);
}

void Painter::use_pen(const Pen& pen, bool fill) {
  XSetForeground(m_dpy, m_gc, pixel(fill ? static_cast<std::uint32_t>(pen.brush) : pen.colour));
  XSetLineAttributes(m_dpy, m_gc, static_cast<unsigned>(pen.width), LineSolid, CapProjecting, JoinMiter);
  XSetForeground(m_dpy, m_mask_gc, 1);
  XSetLineAttributes(m_dpy, m_mask_gc, static_cast<unsigned>(pen.width), LineSolid, CapProjecting, JoinMiter);
}

void Painter::cover_mask_rect(int x, int y, int w, int h) {
  XSetForeground(m_dpy, m_mask_gc, 1);
  XFillRectangle(m_dpy, m_mask, m_mask_gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void Painter::clear() {
  XSetForeground(m_dpy, m_mask_gc, 0);
  XFillRectangle(m_dpy, m_mask, m_mask_gc, 0, 0, static_cast<unsigned>(m_w), static_cast<unsigned>(m_h));
  XShapeCombineRectangles(m_dpy, m_win, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  m_drawn = false;
}

void Painter::show() {
  if (!m_drawn) return;
  XShapeCombineMask(m_dpy, m_win, ShapeBounding, 0, 0, m_mask, ShapeSet);
  XClearArea(m_dpy, m_win, 0, 0, 0, 0, False);
  // Windows mapped or raised since stay below the drawings.
  XRaiseWindow(m_dpy, m_win);
  m_drawn = false;
}

void Painter::execute(const Command& c) {
  const int* v = c.v;
  // The protocol carries 16-bit positions: far-away corners are brought near.
  auto near_x = [&](int x) { return std::clamp(x, -kReach, m_w + kReach); };
  auto near_y = [&](int y) { return std::clamp(y, -kReach, m_h + kReach); };
  auto box = [&](int& x, int& y, int& w, int& h) {
    const int x1 = near_x(v[0]), y1 = near_y(v[1]), x2 = near_x(v[2]), y2 = near_y(v[3]);
    x = std::min(x1, x2), y = std::min(y1, y2);
    w = std::abs(x2 - x1), h = std::abs(y2 - y1);
  };
  switch (c.kind) {
    case Command::Kind::Pixel:
      if (v[0] != near_x(v[0]) || v[1] != near_y(v[1])) break;
      use_pen(c.pen, false);
      XDrawPoint(m_dpy, m_pix, m_gc, v[0], v[1]);
      XDrawPoint(m_dpy, m_mask, m_mask_gc, v[0], v[1]);
      m_drawn = true;
      break;
    case Command::Kind::Line: {
      int e[4] = {v[0], v[1], v[2], v[3]};
      if (!clip_line(e, c.pen.width)) break;
      use_pen(c.pen, false);
      XDrawLine(m_dpy, m_pix, m_gc, e[0], e[1], e[2], e[3]);
      XDrawLine(m_dpy, m_mask, m_mask_gc, e[0], e[1], e[2], e[3]);
      m_drawn = true;
      break;
    }
    case Command::Kind::Rect:
    case Command::Kind::Ellipse: {
      int x, y, w, h;
      box(x, y, w, h);
      const bool rect = c.kind == Command::Kind::Rect;
      if (c.pen.brush >= 0) {
        use_pen(c.pen, true);
        if (rect) {
          XFillRectangle(m_dpy, m_pix, m_gc, x, y, w + 1, h + 1);
          XFillRectangle(m_dpy, m_mask, m_mask_gc, x, y, w + 1, h + 1);
        } else {
          XFillArc(m_dpy, m_pix, m_gc, x, y, w + 1, h + 1, 0, 360 * 64);
          XFillArc(m_dpy, m_mask, m_mask_gc, x, y, w + 1, h + 1, 0, 360 * 64);
        }
      }
      use_pen(c.pen, false);
      if (rect) {
        XDrawRectangle(m_dpy, m_pix, m_gc, x, y, w, h);
        XDrawRectangle(m_dpy, m_mask, m_mask_gc, x, y, w, h);
      } else {
        XDrawArc(m_dpy, m_pix, m_gc, x, y, w, h, 0, 360 * 64);
        XDrawArc(m_dpy, m_mask, m_mask_gc, x, y, w, h, 0, 360 * 64);
      }
      m_drawn = true;
      break;
    }
    case Command::Kind::Text: {
      if (!m_font || c.text.empty() || v[0] != near_x(v[0]) || v[1] != near_y(v[1])) break;
      const int len = static_cast<int>(std::min<std::size_t>(c.text.size(), 4096));
      const int ascent = m_font->ascent, width = XTextWidth(m_font, c.text.data(), len);
      use_pen(c.pen, false);
      if (!c.pen.back_transparent) {
        XSetBackground(m_dpy, m_gc,
                       pixel(c.pen.brush >= 0 ? static_cast<std::uint32_t>(c.pen.brush) : 0xFFFFFF));
        XDrawImageString(m_dpy, m_pix, m_gc, v[0], v[1] + ascent, c.text.data(), len);
        cover_mask_rect(v[0], v[1], width, ascent + m_font->descent);
      } else {
        XDrawString(m_dpy, m_pix, m_gc, v[0], v[1] + ascent, c.text.data(), len);
        XDrawString(m_dpy, m_mask, m_mask_gc, v[0], v[1] + ascent, c.text.data(), len);
      }
      m_drawn = true;
      break;
    }
    case Command::Kind::MakeBitmap: {
      const Bitmap& b = *c.pixels;
      Pixmap p = XCreatePixmap(m_dpy, m_pix, b.w, b.h, m_depth);
      XImage* img = XCreateImage(m_dpy, m_visual, m_depth, ZPixmap, 0, nullptr, b.w, b.h, 32, 0);
      if (img) {
        img->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(img->bytes_per_line) * b.h));
        if (img->data) {
          for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x)
              XPutPixel(img, x, y, pixel(b.bgr[static_cast<std::size_t>(y) * b.w + x]));
          XPutImage(m_dpy, p, m_gc, img, 0, 0, 0, 0, b.w, b.h);
        }
        XDestroyImage(img);  // frees the data too
      }
      m_bitmaps.push_back(p);
      m_bitmap_sizes.emplace_back(b.w, b.h);
      break;
    }
    case Command::Kind::Bitmap: {
      if (c.bitmap < 1 || c.bitmap > static_cast<int>(m_bitmaps.size())) break;
      if (v[0] != near_x(v[0]) || v[1] != near_y(v[1])) break;
      const auto [w, h] = m_bitmap_sizes[c.bitmap - 1];
      XCopyArea(m_dpy, m_bitmaps[c.bitmap - 1], m_pix, m_gc, 0, 0, w, h, v[0], v[1]);
      cover_mask_rect(v[0], v[1], w, h);
      m_drawn = true;
      break;
    }
    case Command::Kind::Clear:
      clear();
      break;
    case Command::Kind::ReadPixel: {
      show();
      XSync(m_dpy, False);
      double colour = -1;
      if (v[0] >= 0 && v[1] >= 0 && v[0] < m_w && v[1] < m_h) {
        // The screen as shown: the root window with everything on it.
        XImage* img = XGetImage(m_dpy, DefaultRootWindow(m_dpy), v[0], v[1], 1, 1, AllPlanes, ZPixmap);
        if (img) {
          const unsigned long p = XGetPixel(img, 0, 0);
          auto take = [p](unsigned long mask) -> unsigned {
            if (!mask) return 0;
            int shift = 0, bits = 0;
            while (!((mask >> shift) & 1)) ++shift;
            while ((mask >> (shift + bits)) & 1) ++bits;
            const unsigned long raw = (p & mask) >> shift;
            return static_cast<unsigned>(bits >= 8 ? raw >> (bits - 8) : raw * 255 / ((1ul << bits) - 1));
          };
          colour =
              take(m_visual->red_mask) | take(m_visual->green_mask) << 8 | take(m_visual->blue_mask) << 16;
          XDestroyImage(img);
        }
      }
      pvscreen::answer_read(colour);
      break;
    }
  }
}

void Painter::run() {
  for (;;) {
    for (const Command& c : pvscreen::take_work(kRestackCheck)) execute(c);
    show();
    // A window mapped or raised since goes above the drawings: they come back on top.
    bool restacked = false;
    while (XPending(m_dpy) > 0) {
      XEvent e;
      XNextEvent(m_dpy, &e);
      if ((e.type == MapNotify && e.xmap.window != m_win) ||
          (e.type == ConfigureNotify && e.xconfigure.window != m_win))
        restacked = true;
    }
    if (restacked) XRaiseWindow(m_dpy, m_win);
    XFlush(m_dpy);
    // Drawing is off until a later pvscreen_init() connects again.
    if (g_connection_lost) return;
  }
}

// Every connection made, kept to the end (one lost is not reused: Xlib may still touch it).
std::vector<Painter*>& painters() {
  static auto* kept = new std::vector<Painter*>;
  return *kept;
}

int refuse_session() {
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return w && *w ? PVSCREEN_NOT_X11 : PVSCREEN_READY;
}

void serve() {
  auto* painter = new Painter;  // lives as long as the program
  const int result = painter->connect();
  if (result == PVSCREEN_READY) painters().push_back(painter);  // one thread at a time gets here
  pvscreen::connected(result);
  if (result != PVSCREEN_READY) {
    delete painter;
    return;
  }
  painter->run();
}

}  // namespace

const pvscreen::Driver pvscreen::kDriver = {kConnectWait, refuse_session, serve, nullptr};
