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

// ---- Mappings (exposed for tests) ------------------------------------------

// The program's key code for an SDL key code, or -1 for keys the program ignores.
int key_code_from_sdl(int sdl_keycode);
// Where a frame lands in the window: as large as fits, keeping its shape, centred.
struct Area {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Area&) const = default;
};
Area frame_area(Size frame, Size window);
// True when frame_area() shows each frame pixel as a square of whole window pixels.
bool whole_multiple(Size frame, Size window);
// The scale a window of `size` opens at on a screen whose free area is
// `usable`: the largest whole multiple that leaves a tenth of the screen
// free, at least 1, and 1.5 where 2 does not fit but 1.5 does.
double default_scale(Size size, Size usable);
// A window position in room pixels, for a frame showing `view` placed by frame_area().
Point window_to_view(Point p, Size window, Size frame, Size view);

}  // namespace platform::sdl2
