#pragma once
// Finding and reading the font the program draws its text with.

#include <memory>
#include <string>

#include "render/text.h"

namespace platform {

// Where the program's font (DejaVu Sans) lives on this system ("" when not found).
std::string default_font_path();
// A font file at a pixel size; nullptr when it cannot be read or holds no font.
std::unique_ptr<render::Font> load_font(const std::string& path, int pixel_size);
// The program's font at its text size, read once and shared (nullptr when missing).
std::shared_ptr<const render::Font> default_font();

}  // namespace platform
