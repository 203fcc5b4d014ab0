#include "platform/sdl2/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace platform::sdl2 {

// ---- Mappings --------------------------------------------------------------

int key_code_from_sdl(int k) {
  switch (k) {
    case SDLK_BACKSPACE:
      return keys::kBackspace;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return keys::kEnter;
    case SDLK_ESCAPE:
      return keys::kEscape;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return keys::kShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return keys::kCtrl;
    case SDLK_SPACE:
      return keys::kSpace;
    case SDLK_END:
      return keys::kEnd;
    case SDLK_LEFT:
      return keys::kLeft;
    case SDLK_UP:
      return keys::kUp;
    case SDLK_RIGHT:
      return keys::kRight;
    case SDLK_DOWN:
      return keys::kDown;
    case SDLK_F1:
      return keys::kF1;
    // The keypad digits are not in numeric order among SDL's codes.
    case SDLK_KP_0:
      return '0';
    case SDLK_KP_1:
      return '1';
    case SDLK_KP_2:
      return '2';
    case SDLK_KP_3:
      return '3';
    case SDLK_KP_4:
      return '4';
    case SDLK_KP_5:
      return '5';
    case SDLK_KP_6:
      return '6';
    case SDLK_KP_7:
      return '7';
    case SDLK_KP_8:
      return '8';
    case SDLK_KP_9:
      return '9';
    default:
      break;
  }
  if (k < 0 || k >= 128) return -1;
  // Other keys that type a character come as that character, but # % & ' (
  // share their numbers with End and the arrows: as those they would move
  // the work, so they are no key of the program.
  const int code = keys::of_char(static_cast<char>(k));
  const bool letter_or_digit = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
  if (keys::known(code) && !letter_or_digit) return -1;
  return code;
}

// ---- The window ------------------------------------------------------------

namespace {

// A size the program asks for, in window pixels.
int scaled(int v, double scale) { return std::max(1, static_cast<int>(std::lround(v * scale))); }

class SdlWindow : public Window {
 public:
  SdlWindow(SDL_Window* window, SDL_Renderer* renderer, Size size, double scale)
      : m_window(window), m_renderer(renderer), m_scale(scale), m_frame(size), m_view(size) {}
  ~SdlWindow() override;
  SDL_Window* handle() const { return m_window; }

  void poll(std::vector<InputEvent>& out) override;
  void present(const render::Bitmap& frame, Size view) override;
  Size size() const override;
  void set_size(Size s) override { SDL_SetWindowSize(m_window, scaled(s.w, m_scale), scaled(s.h, m_scale)); }
  Point position() const override;
  void set_cursor(CursorShape shape) override;
  void set_cursor_picture(render::SharedPicture picture) override;
  CursorShape cursor() const override { return m_shape; }
  render::SharedPicture cursor_picture() const override { return m_cursor_picture; }
  bool headless() const override { return false; }

  // See sdl2::pump().
  void pump();

 private:
  enum class During { Frames, Dialog };
  // Turns one SDL event into ours; `during` decides what a dialog lets through.
  void translate(const SDL_Event& e, During during, std::vector<InputEvent>& out);
  Point to_frame(int x, int y) const;
  void redraw();
  void apply_cursor();

  SDL_Window* m_window;
  SDL_Renderer* m_renderer;
  double m_scale;  // window pixels per pixel of the sizes the program asks for
  SDL_Texture* m_texture = nullptr;
  Size m_texture_size;
  Size m_frame;  // the last frame's size, and the room pixels it showed
  Size m_view;
  CursorShape m_shape = CursorShape::Crosshair;
  render::SharedPicture m_cursor_picture;
  SDL_Cursor* m_system_cursor = nullptr;
  SDL_Cursor* m_picture_cursor = nullptr;
  // Input kept while a dialog was open, delivered by the next poll().
  std::vector<InputEvent> m_held_back;
};

SdlWindow::~SdlWindow() {
  SDL_StopTextInput();
  SDL_SetCursor(SDL_GetDefaultCursor());
  if (m_picture_cursor) SDL_FreeCursor(m_picture_cursor);
  if (m_system_cursor) SDL_FreeCursor(m_system_cursor);
  if (m_texture) SDL_DestroyTexture(m_texture);
  SDL_DestroyRenderer(m_renderer);
  SDL_DestroyWindow(m_window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

Size SdlWindow::size() const {
  Size s;
  SDL_GetWindowSize(m_window, &s.w, &s.h);
  return s;
}

Point SdlWindow::position() const {
  Point p;
  SDL_GetWindowPosition(m_window, &p.x, &p.y);
  return p;
}

// Pointer positions arrive in window coordinates; the engine thinks in the
// room pixels that the last frame showed, placed in the window by frame_area().
Point SdlWindow::to_frame(int x, int y) const { return window_to_view({x, y}, size(), m_frame, m_view); }

void SdlWindow::translate(const SDL_Event& e, During during, std::vector<InputEvent>& out) {
  const bool dialog = during == During::Dialog;
  InputEvent ev;
  switch (e.type) {
    case SDL_QUIT:
      ev.kind = InputEvent::Kind::Quit;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        ev.kind = InputEvent::Kind::Quit;
        break;
      }
      // A resized window shows the last frame at its new size at once.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        redraw();
      return;
    case SDL_DROPFILE:
    case SDL_DROPTEXT: {
      // The dropped text is ours to free. A file dropped while a dialog runs is not taken.
      const bool file = e.type == SDL_DROPFILE && e.drop.file && !dialog;
      if (file) ev.text = e.drop.file;
      SDL_free(e.drop.file);
      if (!file) return;
      ev.kind = InputEvent::Kind::Drop;
      break;
    }
    case SDL_RENDER_DEVICE_RESET:
      // The texture's contents are gone; the next present makes a new one.
      if (m_texture) SDL_DestroyTexture(m_texture);
      m_texture = nullptr;
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // The engine derives held keys itself; auto-repeat would look like new presses.
      if (e.key.repeat) return;
      bool down = e.type == SDL_KEYDOWN;
      if (dialog && down) return;
      ev.code = key_code_from_sdl(e.key.keysym.sym);
      if (ev.code < 0) return;
      ev.kind = down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      break;
    }
    case SDL_TEXTINPUT:
      if (dialog) return;
      ev.kind = InputEvent::Kind::Text;
      ev.text = e.text.text;
      break;
    case SDL_MOUSEMOTION: {
      if (dialog) return;
      ev.kind = InputEvent::Kind::PointerMove;
      Point p = to_frame(e.motion.x, e.motion.y);
      ev.x = p.x;
      ev.y = p.y;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (dialog && down) return;
      if (e.button.button == SDL_BUTTON_LEFT)
        ev.code = static_cast<int>(MouseButton::Left);
      else if (e.button.button == SDL_BUTTON_RIGHT)
        ev.code = static_cast<int>(MouseButton::Right);
      else
        return;
      ev.kind = down ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
      Point p = to_frame(e.button.x, e.button.y);
      ev.x = p.x;
      ev.y = p.y;
      break;
    }
    default:
      return;
  }
  out.push_back(std::move(ev));
}

void SdlWindow::poll(std::vector<InputEvent>& out) {
  out.insert(out.end(), std::make_move_iterator(m_held_back.begin()),
             std::make_move_iterator(m_held_back.end()));
  m_held_back.clear();
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e, During::Frames, out);
}

void SdlWindow::pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e, During::Dialog, m_held_back);
}

void SdlWindow::redraw() {
  SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
  SDL_RenderClear(m_renderer);
  if (m_texture) {
    const Size window = size();
    const Area a = frame_area(m_texture_size, window);
    SDL_SetTextureScaleMode(
        m_texture, whole_multiple(m_texture_size, window) ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    const SDL_Rect dst{a.x, a.y, a.w, a.h};
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &dst);
  }
  SDL_RenderPresent(m_renderer);
}

void SdlWindow::present(const render::Bitmap& frame, Size view) {
  if (frame.empty()) return;
  Size fs{frame.width(), frame.height()};
  m_frame = fs;
  m_view = view.w > 0 && view.h > 0 ? view : fs;
  if (!m_texture || m_texture_size != fs) {
    if (m_texture) SDL_DestroyTexture(m_texture);
    // ARGB8888 is our pixel word exactly; frames are opaque, so no blending.
    m_texture =
        SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, fs.w, fs.h);
    if (!m_texture) {
      std::cerr << "pictavine: cannot create a " << fs.w << "x" << fs.h << " texture: " << SDL_GetError()
                << "\n";
      return;
    }
    SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_NONE);
    m_texture_size = fs;
  }
  SDL_UpdateTexture(m_texture, nullptr, frame.data(), fs.w * 4);
  redraw();
}

void SdlWindow::apply_cursor() {
  if (m_picture_cursor) {
    // A cursor picture replaces the shape, hidden or not.
    SDL_SetCursor(m_picture_cursor);
    SDL_ShowCursor(SDL_ENABLE);
    return;
  }
  // Until the program picks a shape, the pointer stays the desktop's own.
  SDL_SetCursor(m_system_cursor ? m_system_cursor : SDL_GetDefaultCursor());
  SDL_ShowCursor(m_shape == CursorShape::Hidden ? SDL_DISABLE : SDL_ENABLE);
}

void SdlWindow::set_cursor(CursorShape shape) {
  m_shape = shape;
  if (!m_system_cursor) m_system_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
  apply_cursor();
}

void SdlWindow::set_cursor_picture(render::SharedPicture picture) {
  SDL_Cursor* made = nullptr;
  if (picture && picture->frame_width() > 0 && picture->frame_height() > 0) {
    // SDL surfaces hold straight alpha; ours is premultiplied, so read it back.
    render::IntRect r = picture->frame_rect(0);
    std::vector<std::uint8_t> bgra = picture->bitmap().read_bgra(r);
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(bgra.data(), r.w, r.h, 32, r.w * 4, 0x00FF0000, 0x0000FF00,
                                              0x000000FF, 0xFF000000);
    if (s) {
      int hx = std::clamp(static_cast<int>(picture->xorigin), 0, r.w - 1);
      int hy = std::clamp(static_cast<int>(picture->yorigin), 0, r.h - 1);
      made = SDL_CreateColorCursor(s, hx, hy);
      SDL_FreeSurface(s);
    }
    if (!made) std::cerr << "pictavine: cannot make a cursor from a picture: " << SDL_GetError() << "\n";
  }
  SDL_Cursor* old = m_picture_cursor;
  m_picture_cursor = made;
  m_cursor_picture = std::move(picture);
  apply_cursor();
  if (old) SDL_FreeCursor(old);
}

// Whether the renderer draws through OpenGL done on the processor (Mesa's
// llvmpipe under Xvfb or a remote display, Windows' GDI fallback): then
// copying the frame to the window ourselves costs a fraction of the CPU.
bool software_gl(SDL_Renderer* r) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const char* name = get_string ? reinterpret_cast<const char*>(get_string(kGlRenderer)) : nullptr;
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "GDI Generic"})
    if (std::strstr(name, soft)) return true;
  return false;
}

bool real_display(const char* driver) {
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

}  // namespace

std::unique_ptr<Window> open_window(const char* title, Size size, double scale) {
  // A picture program is no game: let screen savers and compositors do their work.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The first click on an inactive window counts, as in other desktop programs.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
  // Without a display SDL may quietly pick a driver that shows nothing.
  if (!real_display(SDL_GetCurrentVideoDriver())) {
    SDL_Quit();
    return nullptr;
  }
  if (scale <= 0) {
    SDL_Rect usable{0, 0, size.w, size.h};
    SDL_GetDisplayUsableBounds(0, &usable);
    scale = default_scale(size, {usable.w, usable.h});
  }
  SDL_Window* w =
      SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, scaled(size.w, scale),
                       scaled(size.h, scale), SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!w) {
    std::cerr << "pictavine: cannot open a window: " << SDL_GetError() << "\n";
    SDL_Quit();
    return nullptr;
  }
  // No vsync: the frame pacer keeps time, and waiting for both would lose frames.
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED);
  if (r && software_gl(r)) {
    SDL_DestroyRenderer(r);
    r = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  if (!r) {
    std::cerr << "pictavine: cannot draw into the window: " << SDL_GetError() << "\n";
    SDL_DestroyWindow(w);
    SDL_Quit();
    return nullptr;
  }
  SDL_StartTextInput();
  return std::make_unique<SdlWindow>(w, r, size, scale);
}

void pump(Window& window) {
  if (auto* w = dynamic_cast<SdlWindow*>(&window)) w->pump();
}

void set_window_icon(Window& window, const render::Bitmap& icon) {
  auto* w = dynamic_cast<SdlWindow*>(&window);
  if (!w || icon.empty()) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, icon.width(), icon.height(), 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  // The bitmap keeps its pixels premultiplied; the surface wants them straight, byte by byte.
  for (int y = 0; y < icon.height(); ++y) {
    auto* out = static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    for (int x = 0; x < icon.width(); ++x) {
      const render::Rgba p = icon.get(x, y);
      out[4 * x] = p.r, out[4 * x + 1] = p.g, out[4 * x + 2] = p.b, out[4 * x + 3] = p.a;
    }
  }
  SDL_SetWindowIcon(w->handle(), s);  // SDL keeps a copy
  SDL_FreeSurface(s);
}

}  // namespace platform::sdl2
