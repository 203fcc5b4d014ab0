#include "platform/web/web_window.h"

#include <emscripten.h>

#include <vector>

#include "platform/keys.h"

namespace platform::web {

// ---- The page's side (web/pictavine-page.js keeps the canvas and the queue) ----

// clang-format off
EM_JS(int, pv_in_page, (), { return typeof document !== "undefined" && !!Module.pvPage; });
EM_JS(int, pv_canvas_width, (), { return Module.pvPage.width(); });
EM_JS(int, pv_canvas_height, (), { return Module.pvPage.height(); });
EM_JS(void, pv_show, (const std::uint8_t* rgba, int w, int h, int x, int y, int aw, int ah, int smooth), {
  Module.pvPage.show(rgba, w, h, x, y, aw, ah, smooth);
});
EM_JS(void, pv_set_cursor, (int hidden), { Module.pvPage.setCursor(!!hidden); });
EM_JS(void, pv_set_title, (const char* title), { document.title = UTF8ToString(title); });
// One queued event into out[kind, code, x, y] and its text; 0 when none is left.
EM_JS(int, pv_next_event, (int* out, char* text, int cap), {
  const e = Module.pvPage.nextEvent();
  if (!e) return 0;
  HEAP32[out >> 2] = e.kind;
  HEAP32[(out >> 2) + 1] = e.code;
  HEAP32[(out >> 2) + 2] = e.x;
  HEAP32[(out >> 2) + 3] = e.y;
  stringToUTF8(e.text || "", text, cap);
  return 1;
});
EM_ASYNC_JS(double, pv_animation_frame, (), { return await Module.pvPage.animationFrame(); });
// The frame the page waited for starts now (the page times the program's frames).
EM_JS(void, pv_frame_starts, (), { Module.pvPage.frameStarts(); });
EM_JS(void, pv_text_input, (int frame, int on), { Module.pvPage.textInput(frame, !!on); });
// The input as the program took it, frame by frame and in room pixels: the
// page keeps it so that a run in the page can be written down as a script.
EM_JS(void, pv_frame, (int frame), { Module.pvPage.frames = frame; });
EM_JS(void, pv_taken, (int frame, int kind, int code, int x, int y, const char* text), {
  Module.pvPage.taken(frame, kind, code, x, y, UTF8ToString(text));
});
// clang-format on

namespace {

// The kinds the page queues, in InputEvent::Kind's order.
constexpr int kKindCount = static_cast<int>(InputEvent::Kind::CancelPress) + 1;

class WebWindow : public Window {
 public:
  explicit WebWindow(const char* title) { pv_set_title(title); }

  void poll(std::vector<InputEvent>& out) override {
    // A turned or resized page shows the last frame fitted anew.
    if (!m_rgba.empty() && size() != m_shown_in) show();
    pv_frame(++m_frame_number);
    int fields[4];
    std::vector<char> text(4096);
    while (pv_next_event(fields, text.data(), static_cast<int>(text.size()))) {
      if (fields[0] < 0 || fields[0] >= kKindCount) continue;
      InputEvent e;
      e.kind = static_cast<InputEvent::Kind>(fields[0]);
      e.code = fields[1];
      e.text = text.data();
      if (e.kind == InputEvent::Kind::KeyDown || e.kind == InputEvent::Kind::KeyUp) {
        // The page gives the key's name.
        e.code = key_code_from_dom(e.text);
        e.text.clear();
        if (e.code < 0) continue;
      } else if (e.kind == InputEvent::Kind::PointerMove || e.kind == InputEvent::Kind::ButtonDown ||
                 e.kind == InputEvent::Kind::ButtonUp) {
        // The page gives canvas pixels; the program wants the room's.
        Point p = window_to_view({fields[2], fields[3]}, size(), m_frame, m_view);
        e.x = p.x;
        e.y = p.y;
      }
      pv_taken(m_frame_number, fields[0], e.code, e.x, e.y, e.text.c_str());
      out.push_back(std::move(e));
    }
  }

  void present(const render::Bitmap& frame, Size view) override {
    if (frame.empty()) return;
    m_frame = {frame.width(), frame.height()};
    m_view = view.w > 0 && view.h > 0 ? view : m_frame;
    const std::size_t n = static_cast<std::size_t>(frame.width()) * frame.height();
    m_rgba.resize(n * 4);
    rgba_of_pixels(frame.data(), m_rgba.data(), n);
    show();
  }

  // Shows the last frame as large as the canvas allows, keeping its shape;
  // sharp at whole multiples, smoothed between them, as in the desktop window.
  void show() {
    m_shown_in = size();
    const Area a = frame_area(m_frame, m_shown_in);
    pv_show(m_rgba.data(), m_frame.w, m_frame.h, a.x, a.y, a.w, a.h, !whole_multiple(m_frame, m_shown_in));
  }

  Size size() const override { return {pv_canvas_width(), pv_canvas_height()}; }
  // The canvas is the page's viewport: the program cannot resize it.
  void set_size(Size) override {}
  Point position() const override { return {0, 0}; }
  void set_cursor(CursorShape shape) override {
    m_shape = shape;
    pv_set_cursor(shape == CursorShape::Hidden && !m_picture);
  }
  void set_cursor_picture(render::SharedPicture picture) override {
    m_picture = std::move(picture);
    set_cursor(m_shape);
  }
  CursorShape cursor() const override { return m_shape; }
  render::SharedPicture cursor_picture() const override { return m_picture; }
  bool headless() const override { return false; }
  void set_text_input(bool on) override { pv_text_input(m_frame_number, on); }

 private:
  Size m_frame{1, 1}, m_view{1, 1};
  Size m_shown_in;         // the canvas's size when the frame was last shown
  int m_frame_number = 0;  // frames polled for so far: the one about to run
  std::vector<std::uint8_t> m_rgba;
  CursorShape m_shape = CursorShape::Crosshair;
  render::SharedPicture m_picture;
};

}  // namespace

std::unique_ptr<Window> open_window(const char* title, Size, double) {
  if (!pv_in_page()) return nullptr;
  return std::make_unique<WebWindow>(title);
}

bool FramePacer::due(double now_ms, double last_ms, double period_ms) {
  // Animation frames come at the display's rate, give or take a millisecond
  // or two; a quarter period of slack runs a 60 Hz display at every frame
  // and a 120 Hz one at every second.
  return now_ms - last_ms >= period_ms * 0.75;
}

void FramePacer::wait() {
  for (;;) {
    const double now = pv_animation_frame();
    if (due(now, m_last_ms, m_period_ms)) {
      m_last_ms = now;
      pv_frame_starts();
      return;
    }
  }
}

int key_code_from_dom(const std::string& key) {
  if (key == "Backspace") return keys::kBackspace;
  if (key == "Enter") return keys::kEnter;
  if (key == "Escape" || key == "Esc") return keys::kEscape;
  if (key == " " || key == "Spacebar") return keys::kSpace;
  if (key == "End") return keys::kEnd;
  if (key == "ArrowLeft" || key == "Left") return keys::kLeft;
  if (key == "ArrowUp" || key == "Up") return keys::kUp;
  if (key == "ArrowRight" || key == "Right") return keys::kRight;
  if (key == "ArrowDown" || key == "Down") return keys::kDown;
  if (key == "F1") return keys::kF1;
  // Held with Z and Y for undo and redo.
  if (key == "Control") return keys::kCtrl;
  if (key == "Shift") return keys::kShift;
  if (key.size() == 1) {
    const int code = keys::of_char(key[0]);
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return code;
  }
  return -1;
}

void rgba_of_pixels(const std::uint32_t* words, std::uint8_t* rgba, std::size_t n) {
  // Words are 0xAARRGGBB; the canvas wants R, G, B, A bytes.
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t w = words[i];
    rgba[4 * i] = static_cast<std::uint8_t>(w >> 16);
    rgba[4 * i + 1] = static_cast<std::uint8_t>(w >> 8);
    rgba[4 * i + 2] = static_cast<std::uint8_t>(w);
    rgba[4 * i + 3] = 255;
  }
}

}  // namespace platform::web
