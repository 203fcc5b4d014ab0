#pragma once
// The browser backend: the page's canvas as the program's window.
//
// The page (web/pictavine-page.js) keeps the canvas over the whole viewport
// in device pixels and queues Pointer Events, keys, typed text and dropped
// files; frames are shown as large as fit, keeping their shape, and pointer
// positions map back to the room pixels a frame shows. Frames are paced by
// the browser's animation frames; while the program waits for one, or for a
// file picker, the page runs (the program is built with Asyncify).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/frame_fit.h"
#include "platform/platform.h"

namespace platform::web {

// ---- The window ------------------------------------------------------------

// The canvas fills the page whatever the room's size: no scale to choose.
inline constexpr double kScaleByScreen = 1;
// The page's canvas as the window, or nullptr outside a page (under node).
std::unique_ptr<Window> open_window(const char* title, Size size, double scale = 1);
// The page keeps running while a picker is open: nothing to pump.
inline void pump(Window&) {}
// The page's icon is the site's own (the manifest and the page's link).
inline void set_window_icon(Window&, const render::Bitmap&) {}

// Runs the frame loop at `rate` frames a second on the browser's animation
// frames: on a faster display some are let pass, and a hidden page (which
// gets none) simply waits.
class FramePacer {
 public:
  explicit FramePacer(int rate = 60) : m_period_ms(1000.0 / rate) {}
  // Returns at the first animation frame that is due.
  void wait();
  // True when an animation frame at `now_ms` is due, given the last one run
  // at `last_ms`: a little early counts, so a display of exactly the rate
  // runs every frame.
  static bool due(double now_ms, double last_ms, double period_ms);

 private:
  double m_period_ms;
  double m_last_ms = -1e9;
};

// ---- Mappings (exposed for tests) ------------------------------------------

// The program's key code for a KeyboardEvent's `key`, or -1 for keys the program ignores.
int key_code_from_dom(const std::string& key);
// The canvas's RGBA bytes for `n` of the program's pixel words, made opaque:
// frames are drawn over the room's colour, and a canvas would show the page through.
void rgba_of_pixels(const std::uint32_t* words, std::uint8_t* rgba, std::size_t n);

}  // namespace platform::web
