/*
 * Fetches the library's operations as untyped symbols, keeps them in the app state and calls them
 * through one template that rebuilds the signature from the argument types. init_drawscreen has to
 * run first, since the wrappers use the slots it fills. A null slot turns a call into a quiet 0,
 * so sheets can draw without asking whether a library is there.
 */
#include "tools/init_drawscreen.h"

#include <iostream>
#include <iterator>

#include "platform/screen/screen_draw.h"

namespace tools {

namespace {

using platform::LibraryFunction;

// Calls a bound operation as the kinds of its arguments say; 0 when unbound.
template <class... Args>
double call(LibraryFunction op, Args... args) {
  if (!op) return 0;
  // The function type comes from the deduced arguments alone, so they must match the library's
  // signature exactly: an int passed where it expects a double would call through the wrong type.
  return reinterpret_cast<double (*)(Args...)>(op)(args...);
}

std::string init_problem(double result) {
  if (result == PVSCREEN_NOT_X11) return "it needs an X11 display, and this session is Wayland";
  if (result == PVSCREEN_NO_SHAPES) return "the X11 display cannot show shaped windows (no SHAPE 1.1)";
  return "no X11 display could be reached (DISPLAY is not set or not answering)";
}

}  // namespace

double init_drawscreen(core::App& app) {
  core::AppState& st = app.st;
  // The program chose it: the library itself, or the recording stand-in of headless runs.
  const platform::ScreenLibrarySource& source = app.services.screen_library;
  st._dll = source.file;
  std::string why;
  std::shared_ptr<platform::Library> lib = source.open ? source.open(&why) : nullptr;
  // A reason given by the opener itself is kept; this one covers a run without an opener, or one
  // that failed silently.
  if (!lib && why.empty()) why = "no screen-drawing library was given to this run";
  double result = 0;
  if (lib) {
    // The state shares ownership, so the library object outlives this function along with the
    // handles taken from it.
    st.screenlib = lib;
    // Slot k receives the symbol named names[k], so this order must follow kOperationNames; the
    // assertion below compares only the counts.
    LibraryFunction* handles[] = {&st._01, &st._02, &st._03, &st._04, &st._05, &st._06, &st._07,
                                  &st._08, &st._09, &st._10, &st._11, &st._12, &st._13};
    static_assert(std::size(handles) == pvscreen::kOperationCount);
    const auto& names = pvscreen::kOperationNames;
    for (int k = 0; k < pvscreen::kOperationCount; ++k) *handles[k] = lib->symbol(names[k]);
    // Stops at the first missing name, which then takes precedence over whatever reason the
    // initialise call gives.
    for (int k = 0; k < pvscreen::kOperationCount && why.empty(); ++k)
      if (!*handles[k]) why = st._dll + " has no " + names[k];
    result = call(st._01);
    if (why.empty() && result != PVSCREEN_READY) why = init_problem(result);
  } else {
    why = "cannot load " + st._dll + ": " + why;
  }
  const std::string said = why.empty() ? "" : "Drawing on the screen is off: " + why;
  // Told once, not at every sheet.
  if (!said.empty() && said != st.screenwhy) std::cerr << "pictavine: " << said << "\n";
  // Success stores an empty text, so a failure that returns after a success is printed again.
  st.screenwhy = said;
  return result;
}

double draw_pixel_screen(const core::AppState& st, double x, double y, double colour) {
  return call(st._02, x, y, colour);
}
double get_pixel_screen(const core::AppState& st, double x, double y) { return call(st._03, x, y); }
double set_back_transparent(const core::AppState& st, double transparent) {
  return call(st._04, transparent);
}
double draw_text_screen(const core::AppState& st, double x, double y, const std::string& text,
                        double colour) {
  return call(st._05, x, y, text.c_str(), colour);
}
double set_pen(const core::AppState& st, double width, double colour) { return call(st._06, width, colour); }
double set_brush(const core::AppState& st, double colour) { return call(st._07, colour); }
double draw_rect_screen(const core::AppState& st, double x1, double y1, double x2, double y2) {
  return call(st._08, x1, y1, x2, y2);
}
double draw_ellipse_screen(const core::AppState& st, double x1, double y1, double x2, double y2) {
  return call(st._09, x1, y1, x2, y2);
}
double draw_line_screen(const core::AppState& st, double x1, double y1, double x2, double y2) {
  return call(st._10, x1, y1, x2, y2);
}
double load_bitmap(const core::AppState& st, const std::string& file) { return call(st._11, file.c_str()); }
double draw_bitmap_screen(const core::AppState& st, double bitmap, double x, double y) {
  return call(st._12, bitmap, x, y);
}
double clear_screen(const core::AppState& st) { return call(st._13); }

}  // namespace tools
