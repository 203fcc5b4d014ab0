#pragma once
// The Win32 window backend: a real window showing the CPU framebuffer from a
// DIB section, as large as the window allows and keeping its shape, with
// pointer positions mapped back to the room pixels the frame shows (the same
// contract as the SDL2 backend on Linux). One window per process.

#include <memory>

#include "platform/platform.h"

namespace platform::win32 {

// ---- The window ------------------------------------------------------------

// Opens the program's window with a client area of `size` (this window opens at
// scale 1 whatever is asked), or returns nullptr
// when the system refuses one.
std::unique_ptr<Window> open_window(const char* title, Size size, double scale = 1);

// Called after a modal dialog closed: presses, typing and motion that reached
// the window meanwhile are dropped, so a click meant for the dialog never lands
// in the program; releases and quit requests are kept for the next poll().
// Does nothing for other windows.
void pump(Window& window);

// Gives `window` its icon, in the title bar and the task bar; straight RGBA.
// Does nothing for other windows.
void set_window_icon(Window& window, const render::Bitmap& icon);

// ---- Mappings (exposed for tests) ------------------------------------------

// The program's key code for a Windows virtual-key code, or -1 for keys the
// program ignores. The program's codes are virtual-key codes already; the
// keypad digits count as digits.
int key_code_from_vk(int vk);

}  // namespace platform::win32
