#pragma once
// The SDL2 window backend: a real window showing the CPU framebuffer.

#include <memory>

#include "platform/platform.h"

namespace platform::sdl2 {

// Opens the program's window, or returns nullptr when no real display exists.
std::unique_ptr<Window> open_window(const char* title, Size size);

}  // namespace platform::sdl2
