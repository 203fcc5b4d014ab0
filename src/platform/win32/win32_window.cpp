#include "platform/win32/win32_window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/frame_fit.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "platform/text_win32.h"

namespace platform::win32 {

// ---- Mappings --------------------------------------------------------------

int key_code_from_vk(int vk) {
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
  return keys::known(vk) ? vk : -1;
}

// ---- The window ------------------------------------------------------------

namespace {

constexpr const wchar_t* kClassName = L"PictavineWindow";
// A fixed frame: the program sets the window's size itself.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;

class Win32Window : public Window {
 public:
  Win32Window() = default;
  ~Win32Window() override;

  bool create(const char* title, Size size);

  void poll(std::vector<InputEvent>& out) override;
  void present(const render::Bitmap& frame, Size view) override;
  Size size() const override;
  void set_size(Size s) override;
  Point position() const override;
  void set_cursor(CursorShape shape) override;
  void set_cursor_picture(render::SharedPicture picture) override;
  CursorShape cursor() const override { return m_shape; }
  render::SharedPicture cursor_picture() const override { return m_cursor_picture; }
  bool headless() const override { return false; }

  // See win32::pump().
  void pump();
  // See win32::set_window_icon().
  void set_icon(const render::Bitmap& icon);

 private:
  enum class During { Frames, Dialog };
  static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  void dispatch_pending();
  void push(InputEvent ev);
  void button(int index, bool down, LPARAM lp);
  void release_keys(bool only_lost);
  Point to_frame(int x, int y) const;
  void paint(HDC dc);
  HCURSOR current_cursor() const;
  void apply_cursor();

  HWND m_hwnd = nullptr;
  HICON m_icon = nullptr;  // the window's icon, kept as long as the window
  // The last frame, kept in a DIB section so WM_PAINT can show it again.
  HDC m_memdc = nullptr;
  HBITMAP m_dib = nullptr;
  HGDIOBJ m_old_bitmap = nullptr;
  void* m_bits = nullptr;
  Size m_dib_size;
  Size m_frame;  // the last frame's size, and the room pixels it showed
  Size m_view;
  CursorShape m_shape = CursorShape::Crosshair;
  bool m_shape_chosen = false;
  render::SharedPicture m_cursor_picture;
  HCURSOR m_picture_cursor = nullptr;
  // Raw input as the window procedure saw it, delivered by the next poll().
  std::vector<InputEvent> m_events;
  During m_during = During::Frames;
  // Keys (virtual-key code -> program code) and buttons held, so that a release
  // the window never saw (focus lost, a modal dialog) is still delivered.
  std::map<int, int> m_keys_down;
  bool m_buttons_down[2] = {false, false};
  wchar_t m_high_surrogate = 0;
};

bool Win32Window::create(const char* title, Size size) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &Win32Window::procedure;
  wc.hInstance = instance;
  wc.hCursor = nullptr;  // WM_SETCURSOR picks it
  wc.hbrBackground = nullptr;
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  RECT r{0, 0, size.w, size.h};
  AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Centred on the primary screen's work area, as the SDL2 window is.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + std::max(0L, (work.right - work.left - w) / 2);
  const int y = work.top + std::max(0L, (work.bottom - work.top - h) / 2);
  m_hwnd = CreateWindowExW(kExStyle, kClassName, wide(title).c_str(), kStyle, x, y, w, h, nullptr, nullptr,
                           instance, this);
  if (!m_hwnd) return false;
  m_frame = m_view = size;
  ShowWindow(m_hwnd, SW_SHOW);
  UpdateWindow(m_hwnd);
  SetForegroundWindow(m_hwnd);
  return true;
}

Win32Window::~Win32Window() {
  if (m_hwnd) {
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
  }
  if (m_picture_cursor) DestroyCursor(m_picture_cursor);
  if (m_icon) DestroyIcon(m_icon);
  if (m_memdc) {
    SelectObject(m_memdc, m_old_bitmap);
    DeleteDC(m_memdc);
  }
  if (m_dib) DeleteObject(m_dib);
  UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
}

LRESULT CALLBACK Win32Window::procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  if (!self->m_hwnd) self->m_hwnd = hwnd;
  return self->handle(msg, wp, lp);
}

void Win32Window::push(InputEvent ev) {
  using K = InputEvent::Kind;
  // While a dialog was open only releases and quit requests count: a click or
  // a key meant for the dialog never reaches the program.
  if (m_during == During::Dialog &&
      (ev.kind == K::KeyDown || ev.kind == K::ButtonDown || ev.kind == K::PointerMove || ev.kind == K::Text))
    return;
  m_events.push_back(std::move(ev));
}

void Win32Window::button(int index, bool down, LPARAM lp) {
  InputEvent ev;
  ev.kind = down ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
  ev.code = index;
  Point p = to_frame(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
  ev.x = p.x;
  ev.y = p.y;
  m_buttons_down[index] = down;
  // Held buttons keep the pointer ours, so a drag past the edge goes on.
  if (down) {
    SetCapture(m_hwnd);
  } else if (!m_buttons_down[0] && !m_buttons_down[1]) {
    ReleaseCapture();
  }
  push(std::move(ev));
}

LRESULT Win32Window::handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      // The program decides when to end; the window goes with it.
      push({InputEvent::Kind::Quit, 0, 0, 0, {}});
      return 0;
    case WM_ERASEBKGND:
      return 1;  // paint() covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hwnd, &ps);
      paint(dc);
      EndPaint(m_hwnd, &ps);
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT) {
        SetCursor(current_cursor());
        return TRUE;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const int code = key_code_from_vk(static_cast<int>(wp));
      if (code < 0) break;
      // Bit 30: the key was down already. The engine derives held keys itself;
      // auto-repeat would look like new presses.
      if (!(lp & (1L << 30))) {
        m_keys_down[static_cast<int>(wp)] = code;
        push({InputEvent::Kind::KeyDown, code, 0, 0, {}});
      }
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const int code = key_code_from_vk(static_cast<int>(wp));
      if (code < 0) break;
      m_keys_down.erase(static_cast<int>(wp));
      push({InputEvent::Kind::KeyUp, code, 0, 0, {}});
      return 0;
    }
    case WM_CHAR: {
      const auto unit = static_cast<wchar_t>(wp);
      if (unit >= 0xD800 && unit < 0xDC00) {
        m_high_surrogate = unit;
        return 0;
      }
      std::wstring text;
      if (unit >= 0xDC00 && unit < 0xE000) {
        if (m_high_surrogate) text = {m_high_surrogate, unit};
      } else if (unit >= 0x20 && unit != 0x7F) {
        text = {unit};  // control characters arrive as keys
      }
      m_high_surrogate = 0;
      if (!text.empty()) push({InputEvent::Kind::Text, 0, 0, 0, narrow(text)});
      return 0;
    }
    case WM_KILLFOCUS:
      // Keys released elsewhere never reach this window; the engine must not see them held.
      release_keys(false);
      break;
    case WM_MOUSEMOVE: {
      Point p = to_frame(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      push({InputEvent::Kind::PointerMove, 0, p.x, p.y, {}});
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      button(static_cast<int>(MouseButton::Left), msg == WM_LBUTTONDOWN, lp);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      button(static_cast<int>(MouseButton::Right), msg == WM_RBUTTONDOWN, lp);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(m_hwnd, msg, wp, lp);
}

// Releases of held keys (and, after a dialog, buttons) that the window did not
// see. `only_lost`: only those no longer down on the keyboard or the mouse.
void Win32Window::release_keys(bool only_lost) {
  auto held = [](int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; };
  for (auto it = m_keys_down.begin(); it != m_keys_down.end();) {
    if (only_lost && held(it->first)) {
      ++it;
      continue;
    }
    push({InputEvent::Kind::KeyUp, it->second, 0, 0, {}});
    it = m_keys_down.erase(it);
  }
  if (!only_lost) return;
  // GetAsyncKeyState reads the physical buttons; the user may have swapped them.
  const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  const int vks[2] = {swapped ? VK_RBUTTON : VK_LBUTTON, swapped ? VK_LBUTTON : VK_RBUTTON};
  for (int i = 0; i < 2; ++i) {
    if (!m_buttons_down[i] || held(vks[i])) continue;
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(m_hwnd, &p);
    button(i, false, MAKELPARAM(p.x, p.y));
  }
}

void Win32Window::dispatch_pending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      push({InputEvent::Kind::Quit, 0, 0, 0, {}});
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Win32Window::poll(std::vector<InputEvent>& out) {
  dispatch_pending();
  out.insert(out.end(), std::make_move_iterator(m_events.begin()), std::make_move_iterator(m_events.end()));
  m_events.clear();
}

void Win32Window::pump() {
  // Whatever arrived while the modal dialog ran, and what is still queued.
  std::vector<InputEvent> during;
  during.swap(m_events);
  m_during = During::Dialog;
  for (InputEvent& ev : during) push(std::move(ev));
  dispatch_pending();
  release_keys(true);
  m_during = During::Frames;
}

Size Win32Window::size() const {
  RECT r{};
  GetClientRect(m_hwnd, &r);
  return {r.right - r.left, r.bottom - r.top};
}

void Win32Window::set_size(Size s) {
  RECT r{0, 0, s.w, s.h};
  AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  SetWindowPos(m_hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Point Win32Window::position() const {
  POINT p{0, 0};
  ClientToScreen(m_hwnd, &p);
  return {p.x, p.y};
}

// Pointer positions arrive in client coordinates; the engine thinks in the
// room pixels that the last frame showed, placed in the window by frame_area().
Point Win32Window::to_frame(int x, int y) const { return window_to_view({x, y}, size(), m_frame, m_view); }

void Win32Window::paint(HDC dc) {
  const Size client = size();
  if (!m_memdc) {
    RECT all{0, 0, client.w, client.h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  const Area a = frame_area(m_dib_size, client);
  if (a.w == m_dib_size.w && a.h == m_dib_size.h) {
    BitBlt(dc, a.x, a.y, a.w, a.h, m_memdc, 0, 0, SRCCOPY);
  } else {
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, a.x, a.y, a.w, a.h, m_memdc, 0, 0, m_dib_size.w, m_dib_size.h, SRCCOPY);
  }
  // Bars around a frame of another shape.
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT bars[4] = {{0, 0, client.w, a.y},
                        {0, a.y + a.h, client.w, client.h},
                        {0, a.y, a.x, a.y + a.h},
                        {a.x + a.w, a.y, client.w, a.y + a.h}};
  for (const RECT& r : bars)
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, black);
}

void Win32Window::present(const render::Bitmap& frame, Size view) {
  if (frame.empty()) return;
  const Size fs{frame.width(), frame.height()};
  m_frame = fs;
  m_view = view.w > 0 && view.h > 0 ? view : fs;
  if (!m_memdc || m_dib_size != fs) {
    // A top-down 32-bit DIB: its B, G, R, X bytes are our pixel words exactly.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = fs.w;
    bi.bmiHeader.biHeight = -fs.h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) {
      std::cerr << "pictavine: cannot make a " << fs.w << "x" << fs.h << " frame buffer\n";
      return;
    }
    if (!m_memdc) {
      m_memdc = CreateCompatibleDC(nullptr);
      m_old_bitmap = SelectObject(m_memdc, dib);
    } else {
      SelectObject(m_memdc, dib);
      DeleteObject(m_dib);
    }
    m_dib = dib;
    m_bits = bits;
    m_dib_size = fs;
  }
  GdiFlush();  // GDI may still read the DIB
  std::memcpy(m_bits, frame.data(), static_cast<std::size_t>(fs.w) * fs.h * 4);
  HDC dc = GetDC(m_hwnd);
  paint(dc);
  ReleaseDC(m_hwnd, dc);
}

HCURSOR Win32Window::current_cursor() const {
  // A cursor picture replaces the shape, hidden or not.
  if (m_picture_cursor) return m_picture_cursor;
  // Until the program picks a shape, the pointer stays the desktop's own.
  if (!m_shape_chosen) return LoadCursorW(nullptr, IDC_ARROW);
  return m_shape == CursorShape::Hidden ? nullptr : LoadCursorW(nullptr, IDC_CROSS);
}

void Win32Window::apply_cursor() {
  POINT p{};
  if (!GetCursorPos(&p) || WindowFromPoint(p) != m_hwnd) return;
  ScreenToClient(m_hwnd, &p);
  RECT r{};
  GetClientRect(m_hwnd, &r);
  if (PtInRect(&r, p)) SetCursor(current_cursor());
}

void Win32Window::set_cursor(CursorShape shape) {
  m_shape = shape;
  m_shape_chosen = true;
  apply_cursor();
}

void Win32Window::set_cursor_picture(render::SharedPicture picture) {
  HCURSOR made = nullptr;
  if (picture && picture->frame_width() > 0 && picture->frame_height() > 0) {
    // Cursor pictures hold straight alpha; ours is premultiplied, so read it back.
    render::IntRect r = picture->frame_rect(0);
    std::vector<std::uint8_t> bgra = picture->bitmap().read_bgra(r);
    BITMAPV5HEADER bi{};
    bi.bV5Size = sizeof bi;
    bi.bV5Width = r.w;
    bi.bV5Height = -r.h;
    bi.bV5Planes = 1;
    bi.bV5BitCount = 32;
    bi.bV5Compression = BI_BITFIELDS;
    bi.bV5RedMask = 0x00FF0000;
    bi.bV5GreenMask = 0x0000FF00;
    bi.bV5BlueMask = 0x000000FF;
    bi.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HBITMAP colour =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP mask = CreateBitmap(r.w, r.h, 1, 1, nullptr);
    if (colour && mask) {
      std::memcpy(bits, bgra.data(), bgra.size());
      ICONINFO info{};
      info.fIcon = FALSE;
      info.xHotspot = static_cast<DWORD>(std::clamp(static_cast<int>(picture->xorigin), 0, r.w - 1));
      info.yHotspot = static_cast<DWORD>(std::clamp(static_cast<int>(picture->yorigin), 0, r.h - 1));
      info.hbmMask = mask;
      info.hbmColor = colour;
      made = reinterpret_cast<HCURSOR>(CreateIconIndirect(&info));
    }
    if (colour) DeleteObject(colour);
    if (mask) DeleteObject(mask);
    if (!made) std::cerr << "pictavine: cannot make a cursor from a picture\n";
  }
  HCURSOR old = m_picture_cursor;
  m_picture_cursor = made;
  m_cursor_picture = std::move(picture);
  apply_cursor();
  if (old) DestroyCursor(old);
}

}  // namespace

std::unique_ptr<Window> open_window(const char* title, Size size, double /*scale*/) {
  // Pixels are the program's own: no scaling of the window by the system.
  SetProcessDPIAware();
  auto window = std::make_unique<Win32Window>();
  if (!window->create(title, size)) {
    std::cerr << "pictavine: cannot open a window: " << message_of(GetLastError()) << "\n";
    return nullptr;
  }
  return window;
}

void pump(Window& window) {
  if (auto* w = dynamic_cast<Win32Window*>(&window)) w->pump();
}

void Win32Window::set_icon(const render::Bitmap& icon) {
  if (!m_hwnd || icon.empty()) return;
  // A top-down 32-bit colour bitmap with straight alpha; the mask is unused
  // where the colour has alpha, but an icon needs one.
  BITMAPV5HEADER h{};
  h.bV5Size = sizeof h;
  h.bV5Width = icon.width();
  h.bV5Height = -icon.height();
  h.bV5Planes = 1;
  h.bV5BitCount = 32;
  h.bV5Compression = BI_BITFIELDS;
  h.bV5RedMask = 0x00FF0000, h.bV5GreenMask = 0x0000FF00, h.bV5BlueMask = 0x000000FF,
  h.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour =
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  HBITMAP mask = CreateBitmap(icon.width(), icon.height(), 1, 1, nullptr);
  if (colour && mask && bits) {
    auto* out = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x, out += 4) {
        const render::Rgba p = icon.get(x, y);
        out[0] = p.b, out[1] = p.g, out[2] = p.r, out[3] = p.a;
      }
    ICONINFO info{TRUE, 0, 0, mask, colour};
    if (HICON made = CreateIconIndirect(&info)) {
      SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(made));
      SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(made));
      if (m_icon) DestroyIcon(m_icon);
      m_icon = made;
    }
  }
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
}

void set_window_icon(Window& window, const render::Bitmap& icon) {
  if (auto* w = dynamic_cast<Win32Window*>(&window)) w->set_icon(icon);
}

}  // namespace platform::win32
