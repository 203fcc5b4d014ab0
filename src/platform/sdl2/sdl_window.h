#pragma once
// The SDL2 window backend: a real window showing the CPU framebuffer.
//
// Frames are uploaded to a streaming texture and shown as large as the window
// allows, keeping their shape (bars fill the rest), so the window may have any
// size and the user may resize or maximise it; pointer positions are mapped
// back to the room pixels the frame shows. At whole multiples the frame's
// pixels stay sharp squares; between them they are smoothed.
// SDL allows one window per process here: open one at a time.

#include <memory>

#include "platform/frame_fit.h"
#include "platform/platform.h"

namespace platform::sdl2 {

// ---- The window ------------------------------------------------------------

// Opens the program's window, or returns nullptr when no real display exists
// (SDL falling back to its offscreen or dummy driver counts as none). The
// window is `scale` times `size`, and so is every size the program asks for
// later; kScaleByScreen picks the scale by the screen (see default_scale()).
inline constexpr double kScaleByScreen = 0;
std::unique_ptr<Window> open_window(const char* title, Size size, double scale = 1);

// Keeps `window` alive while a blocking dialog runs: handles window events and
// redraws the last frame when it was uncovered. Presses, typing and motion that
// reach the window meanwhile are dropped, so a click meant for the dialog never
// lands in the program; releases and quit requests are kept for the next poll()
// so held keys and buttons do not stick. Does nothing for other windows.
void pump(Window& window);

// Gives `window` its icon (on X11 the _NET_WM_ICON that window managers and task
// bars show when they read no desktop entry); straight RGBA. Does nothing for other windows.
void set_window_icon(Window& window, const render::Bitmap& icon);

// ---- Mappings (exposed for tests) ------------------------------------------

// The program's key code for an SDL key code, or -1 for keys the program ignores.
int key_code_from_sdl(int sdl_keycode);
// Where a frame lands in the window, and positions mapped back (platform/frame_fit.h).
using platform::Area;
using platform::default_scale;
using platform::frame_area;
using platform::whole_multiple;
using platform::window_to_view;

}  // namespace platform::sdl2
