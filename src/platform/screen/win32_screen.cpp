// The screen-drawing library on Windows: drawings live in one layered window
// covering the virtual screen, topmost, click-through (WS_EX_TRANSPARENT) and
// never activated. What is drawn goes into two 32-bit DIBs: the colours, and
// a mask of the drawn pixels in white. Each batch turns them into the
// window's per-pixel alpha picture (drawn pixels opaque, the rest fully
// transparent) and hands it to UpdateLayeredWindow, so the system itself
// shows the drawings over whatever moves below; an empty screen hides the
// window altogether.
//
// This is the Windows driver under the library's front (screen_front.cpp):
// the caller's thread never waits for the window; a thread of the library's
// own, with the window and its message loop, draws the queue in batches.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/screen_commands.h"
#include "platform/screen/screen_draw.h"
#include "platform/screen/screen_driver.h"

namespace {

// Making the window means loading the windowing DLLs on the library's thread the
// first time, which a loaded machine (or Wine starting up) takes well over a
// tenth of a second for; the wait is once, at the first init.
constexpr auto kConnectWait = std::chrono::milliseconds(2000);
// How often the drawing thread puts the drawings back above other topmost windows.
constexpr DWORD kRestackCheckMs = 30;
// How far beyond the screen a position may lie and still be drawn as given.
constexpr int kReach = 4096;
constexpr wchar_t kClassName[] = L"PictavineScreenDrawings";

using pvscreen_common::Bitmap;
using pvscreen_common::Command;
using pvscreen_common::Pen;

// Set when requests arrive; the drawing thread waits on it and its messages at once.
HANDLE work_event() {
  static HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

// ---- The drawing thread ----

// A top-down 32-bit DIB selected into a memory DC of its own.
struct Surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  std::uint32_t* bits = nullptr;  // 0xAARRGGBB a pixel

  bool make(HDC screen, int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    if (!bitmap) return false;
    bits = static_cast<std::uint32_t*>(p);
    dc = CreateCompatibleDC(screen);
    if (!dc) return false;
    SelectObject(dc, bitmap);
    return true;
  }
};

class Painter {
 public:
  // Makes the window; one of the init results.
  int connect();
  void run();

 private:
  void execute(const Command& c);
  // Cuts a line to the screen; false when none of it can show.
  bool clip_line(int e[4], int width) const;
  // Both surfaces get the same pen and brush: the colour, and white in the mask.
  void use_pen(const Pen& pen);
  void use_brush(std::uint32_t colour);
  void cover_mask_rect(int x, int y, int w, int h);
  void touch(int x1, int y1, int x2, int y2);
  void show();
  // Gives the window its picture, m_out.
  void update_window();
  // Lets the window system catch up with what was shown, before the screen is read.
  void settle();
  void clear();

  HWND m_win = nullptr;
  int m_x = 0, m_y = 0, m_w = 0, m_h = 0;  // the virtual screen
  Surface m_colour, m_mask, m_out;
  HFONT m_font = nullptr;
  HPEN m_pens[2] = {};
  HBRUSH m_brushes[2] = {};
  std::vector<std::shared_ptr<Bitmap>> m_bitmaps;  // by number - 1
  // The part of the mask changed since the window was last given its picture.
  RECT m_dirty = {0, 0, 0, 0};
  bool m_visible = false;
};

LRESULT CALLBACK overlay_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Clicks fall through to whatever is below, even where something is drawn.
  if (msg == WM_NCHITTEST) return HTTRANSPARENT;
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return DefWindowProcW(w, msg, wp, lp);
}

int Painter::connect() {
  HINSTANCE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&overlay_proc), &self);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = overlay_proc;
  wc.hInstance = self;
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return PVSCREEN_NO_DISPLAY;
  m_x = GetSystemMetrics(SM_XVIRTUALSCREEN), m_y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  m_w = GetSystemMetrics(SM_CXVIRTUALSCREEN), m_h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (m_w <= 0 || m_h <= 0) return PVSCREEN_NO_DISPLAY;
  HDC screen = GetDC(nullptr);
  if (!screen) return PVSCREEN_NO_DISPLAY;
  const bool made =
      m_colour.make(screen, m_w, m_h) && m_mask.make(screen, m_w, m_h) && m_out.make(screen, m_w, m_h);
  ReleaseDC(nullptr, screen);
  if (!made) return PVSCREEN_NO_DISPLAY;
  m_win = CreateWindowExW(
      WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName,
      L"screen drawings overlay", WS_POPUP, m_x, m_y, m_w, m_h, nullptr, nullptr, self, nullptr);
  if (!m_win) return PVSCREEN_NO_SHAPES;
  // Without anti-aliasing, so that the mask covers exactly the text's pixels.
  m_font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
  for (Surface* s : {&m_colour, &m_mask}) {
    if (m_font) SelectObject(s->dc, m_font);
    SetBkMode(s->dc, TRANSPARENT);
  }
  SetTextColor(m_mask.dc, RGB(255, 255, 255));
  SetBkColor(m_mask.dc, RGB(255, 255, 255));
  clear();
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

void Painter::use_pen(const Pen& pen) {
  // Geometric pens: square ends half the width beyond the end points, as X11 draws them.
  const std::uint32_t colours[2] = {pen.colour, 0xFFFFFF};
  Surface* surfaces[2] = {&m_colour, &m_mask};
  for (int i = 0; i < 2; ++i) {
    LOGBRUSH lb{BS_SOLID, colours[i], 0};
    HPEN p = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE | PS_JOIN_MITER,
                          static_cast<DWORD>(pen.width), &lb, 0, nullptr);
    if (!p) p = CreatePen(PS_SOLID, pen.width, colours[i]);
    SelectObject(surfaces[i]->dc, p ? p : GetStockObject(BLACK_PEN));
    if (m_pens[i]) DeleteObject(m_pens[i]);
    m_pens[i] = p;
    SetTextColor(surfaces[i]->dc, colours[i]);
  }
}

void Painter::use_brush(std::uint32_t colour) {
  const std::uint32_t colours[2] = {colour, 0xFFFFFF};
  Surface* surfaces[2] = {&m_colour, &m_mask};
  for (int i = 0; i < 2; ++i) {
    HBRUSH b = CreateSolidBrush(colours[i]);
    SelectObject(surfaces[i]->dc, b ? b : GetStockObject(NULL_BRUSH));
    if (m_brushes[i]) DeleteObject(m_brushes[i]);
    m_brushes[i] = b;
  }
}

void Painter::cover_mask_rect(int x, int y, int w, int h) {
  RECT r{x, y, x + w, y + h};
  FillRect(m_mask.dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

void Painter::touch(int x1, int y1, int x2, int y2) {
  const RECT r{std::max(0, x1), std::max(0, y1), std::min(m_w, x2), std::min(m_h, y2)};
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (m_dirty.left >= m_dirty.right) {
    m_dirty = r;
  } else {
    m_dirty.left = std::min(m_dirty.left, r.left), m_dirty.top = std::min(m_dirty.top, r.top);
    m_dirty.right = std::max(m_dirty.right, r.right), m_dirty.bottom = std::max(m_dirty.bottom, r.bottom);
  }
}

void Painter::update_window() {
  POINT at{m_x, m_y}, from{0, 0};
  SIZE size{m_w, m_h};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UpdateLayeredWindow(m_win, nullptr, &at, &size, m_out.dc, &from, 0, &blend, ULW_ALPHA);
}

void Painter::clear() {
  GdiFlush();
  std::memset(m_colour.bits, 0, static_cast<std::size_t>(m_w) * m_h * 4);
  std::memset(m_mask.bits, 0, static_cast<std::size_t>(m_w) * m_h * 4);
  std::memset(m_out.bits, 0, static_cast<std::size_t>(m_w) * m_h * 4);
  m_dirty = {0, 0, 0, 0};
  if (m_visible) update_window();
}

void Painter::show() {
  if (m_dirty.left >= m_dirty.right) return;
  GdiFlush();
  // Drawn pixels opaque in their colour, the rest fully transparent (premultiplied).
  for (int y = m_dirty.top; y < m_dirty.bottom; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * m_w;
    for (int x = m_dirty.left; x < m_dirty.right; ++x) {
      const std::size_t i = row + x;
      m_out.bits[i] = (m_mask.bits[i] & 0xFFFFFF) ? 0xFF000000u | (m_colour.bits[i] & 0xFFFFFF) : 0;
    }
  }
  m_dirty = {0, 0, 0, 0};
  update_window();
  if (!m_visible) ShowWindow(m_win, SW_SHOWNOACTIVATE);
  m_visible = true;
  // Topmost windows made since stay below the drawings.
  SetWindowPos(m_win, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void Painter::settle() {
  for (int i = 0; i < 5; ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

void Painter::execute(const Command& c) {
  // Screen positions into the window's, with far-away corners brought near.
  auto near_x = [&](int x) { return std::clamp(x - m_x, -kReach, m_w + kReach); };
  auto near_y = [&](int y) { return std::clamp(y - m_y, -kReach, m_h + kReach); };
  const int x1 = near_x(c.v[0]), y1 = near_y(c.v[1]), x2 = near_x(c.v[2]), y2 = near_y(c.v[3]);
  const bool first_near = c.v[0] - m_x == x1 && c.v[1] - m_y == y1;
  const int pad = c.pen.width / 2 + 2;
  switch (c.kind) {
    case Command::Kind::Pixel:
      if (!first_near) break;
      SetPixelV(m_colour.dc, x1, y1, c.pen.colour);
      SetPixelV(m_mask.dc, x1, y1, 0xFFFFFF);
      touch(x1, y1, x1 + 1, y1 + 1);
      break;
    case Command::Kind::Line: {
      int e[4] = {c.v[0] - m_x, c.v[1] - m_y, c.v[2] - m_x, c.v[3] - m_y};
      if (!clip_line(e, c.pen.width)) break;
      use_pen(c.pen);
      for (Surface* s : {&m_colour, &m_mask}) {
        MoveToEx(s->dc, e[0], e[1], nullptr);
        LineTo(s->dc, e[2], e[3]);
      }
      touch(std::min(e[0], e[2]) - pad, std::min(e[1], e[3]) - pad, std::max(e[0], e[2]) + pad + 1,
            std::max(e[1], e[3]) + pad + 1);
      break;
    }
    case Command::Kind::Rect:
    case Command::Kind::Ellipse: {
      const int x = std::min(x1, x2), y = std::min(y1, y2), w = std::abs(x2 - x1), h = std::abs(y2 - y1);
      const bool rect = c.kind == Command::Kind::Rect;
      if (c.pen.brush >= 0) {
        // The inside with no outline, both corners included.
        use_brush(static_cast<std::uint32_t>(c.pen.brush));
        for (Surface* s : {&m_colour, &m_mask}) {
          SelectObject(s->dc, GetStockObject(NULL_PEN));
          if (rect) {
            RECT r{x, y, x + w + 1, y + h + 1};
            FillRect(s->dc, &r, s == &m_colour ? m_brushes[0] : m_brushes[1]);
          } else {
            // A null pen leaves out the right and bottom edges: one more each.
            Ellipse(s->dc, x, y, x + w + 2, y + h + 2);
          }
        }
      }
      use_pen(c.pen);
      for (Surface* s : {&m_colour, &m_mask}) {
        SelectObject(s->dc, GetStockObject(NULL_BRUSH));
        if (rect) {
          // The outline's middle runs through the corners, as on X11.
          const POINT p[5] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
          Polyline(s->dc, p, 5);
        } else {
          Ellipse(s->dc, x, y, x + w + 1, y + h + 1);
        }
      }
      touch(x - pad, y - pad, x + w + pad + 1, y + h + pad + 1);
      break;
    }
    case Command::Kind::Text: {
      if (c.text.empty() || !first_near) break;
      const int len = static_cast<int>(std::min<std::size_t>(c.text.size(), 4096));
      std::wstring wide(static_cast<std::size_t>(len), L'\0');
      const int n = MultiByteToWideChar(CP_UTF8, 0, c.text.data(), len, wide.data(), len);
      if (n <= 0) break;
      SIZE extent{};
      GetTextExtentPoint32W(m_colour.dc, wide.data(), n, &extent);
      use_pen(c.pen);
      if (!c.pen.back_transparent) {
        const std::uint32_t back = c.pen.brush >= 0 ? static_cast<std::uint32_t>(c.pen.brush) : 0xFFFFFF;
        SetBkColor(m_colour.dc, back);
        SetBkMode(m_colour.dc, OPAQUE);
        TextOutW(m_colour.dc, x1, y1, wide.data(), n);
        SetBkMode(m_colour.dc, TRANSPARENT);
        cover_mask_rect(x1, y1, extent.cx, extent.cy);
      } else {
        TextOutW(m_colour.dc, x1, y1, wide.data(), n);
        TextOutW(m_mask.dc, x1, y1, wide.data(), n);
      }
      touch(x1, y1, x1 + extent.cx + 1, y1 + extent.cy + 1);
      break;
    }
    case Command::Kind::MakeBitmap:
      m_bitmaps.push_back(c.pixels);
      break;
    case Command::Kind::Bitmap: {
      if (c.bitmap < 1 || c.bitmap > static_cast<int>(m_bitmaps.size()) || !first_near) break;
      const Bitmap& b = *m_bitmaps[c.bitmap - 1];
      GdiFlush();
      const int left = std::max(0, x1), top = std::max(0, y1);
      const int right = std::min(m_w, x1 + b.w), bottom = std::min(m_h, y1 + b.h);
      for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
          const std::uint32_t bgr = b.bgr[static_cast<std::size_t>(y - y1) * b.w + (x - x1)];
          const std::size_t i = static_cast<std::size_t>(y) * m_w + x;
          // 0xBBGGRR into the DIB's 0x00RRGGBB.
          m_colour.bits[i] = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
          m_mask.bits[i] = 0xFFFFFF;
        }
      touch(left, top, right, bottom);
      break;
    }
    case Command::Kind::Clear:
      clear();
      break;
    case Command::Kind::ReadPixel: {
      show();
      settle();
      double colour = -1;
      if (first_near && x1 >= 0 && y1 >= 0 && x1 < m_w && y1 < m_h) {
        // The screen as shown, with the drawings and every window on it.
        if (HDC screen = GetDC(nullptr)) {
          const COLORREF p = GetPixel(screen, c.v[0], c.v[1]);
          if (p != CLR_INVALID) colour = static_cast<double>(p & 0xFFFFFF);
          ReleaseDC(nullptr, screen);
        }
      }
      pvscreen::answer_read(colour);
      break;
    }
  }
}

void Painter::run() {
  HANDLE work = work_event();
  for (;;) {
    MsgWaitForMultipleObjects(1, &work, FALSE, kRestackCheckMs, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    for (const Command& c : pvscreen::take_work(std::chrono::milliseconds(0))) execute(c);
    show();
  }
}

void serve() {
  auto* painter = new Painter;  // lives as long as the program
  const int result = painter->connect();
  pvscreen::connected(result);
  if (result != PVSCREEN_READY) {
    delete painter;
    return;
  }
  painter->run();
}

void wake() { SetEvent(work_event()); }

}  // namespace

const pvscreen::Driver pvscreen::kDriver = {kConnectWait, nullptr, serve, wake};
