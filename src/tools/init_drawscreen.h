#pragma once
// The screen-drawing bindings: init_drawscreen binds the thirteen operations
// of the screen-drawing library by name into `_01` to `_13` and initialises
// it; the twelve wrappers each pass their arguments on to one operation and
// return its result. An operation that is not bound answers 0.
//
// Which library is bound is the program's choice (platform::Services::
// screen_library): a real window binds the library the program builds,
// headless runs the recording stand-in, which has the same operations.

#include <string>

#include "core/app.h"

namespace tools {

// Binds and initialises the library; returns the initialise operation's
// result (1 ready, 0 or less: drawing on the screen is off, and `screenwhy`
// says why, once on standard error too).
double init_drawscreen(core::App& app);

// ---- The wrappers ----
double draw_pixel_screen(const core::AppState& st, double x, double y, double colour);
double get_pixel_screen(const core::AppState& st, double x, double y);
double set_back_transparent(const core::AppState& st, double transparent);
double draw_text_screen(const core::AppState& st, double x, double y, const std::string& text, double colour);
double set_pen(const core::AppState& st, double width, double colour);
double set_brush(const core::AppState& st, double colour);
double draw_rect_screen(const core::AppState& st, double x1, double y1, double x2, double y2);
double draw_ellipse_screen(const core::AppState& st, double x1, double y1, double x2, double y2);
double draw_line_screen(const core::AppState& st, double x1, double y1, double x2, double y2);
double load_bitmap(const core::AppState& st, const std::string& file);
double draw_bitmap_screen(const core::AppState& st, double bitmap, double x, double y);
double clear_screen(const core::AppState& st);

}  // namespace tools
