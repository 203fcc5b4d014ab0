#include "platform/sdl2/sdl_window.h"

namespace platform::sdl2 {

std::unique_ptr<Window> open_window(const char*, Size) { return nullptr; }

}  // namespace platform::sdl2
