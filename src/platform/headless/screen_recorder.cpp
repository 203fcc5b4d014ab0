/*
 * Keeps in one global record what the screen would show: the pen and brush calls set values that
 * later drawings copy, the drawing calls append to a list, get_pixel() searches that list and
 * clear() empties it. Recorder hands these functions out by exported name, as a loaded library
 * would. It holds no state itself, so every Recorder shares the record, and a reset affects those
 * already handed out.
 */
#include "platform/headless/screen_recorder.h"

#include <cstring>
#include <filesystem>
#include <type_traits>

#include "platform/screen/screen_draw.h"

namespace platform::headless {

namespace {

ScreenRecord g_record;

using Kind = ScreenDrawing::Kind;

// Copies the pen and brush as they stand now, so a later set_pen() or set_brush() leaves earlier
// drawings unchanged.
ScreenDrawing drawing(Kind kind, double a, double b, double c = 0, double d = 0) {
  ScreenDrawing s;
  s.kind = kind;
  s.v[0] = a, s.v[1] = b, s.v[2] = c, s.v[3] = d;
  s.width = g_record.pen_width, s.colour = g_record.pen_colour, s.brush = g_record.brush;
  return s;
}

// Each operation counts its call, then does what the library would.
double init() {
  ++g_record.calls[0];
  g_record.initialised = true;
  return PVSCREEN_READY;
}
double draw_pixel(double x, double y, double colour) {
  ++g_record.calls[1];
  ScreenDrawing s = drawing(Kind::Pixel, x, y);
  s.colour = colour;
  g_record.shown.push_back(s);
  return 1;
}
double get_pixel(double x, double y) {
  ++g_record.calls[2];
  // Searched newest first, so the later of two pixels at one place wins. Shapes drawn over a pixel
  // do not change the answer.
  for (auto it = g_record.shown.rbegin(); it != g_record.shown.rend(); ++it)
    if (it->kind == Kind::Pixel && it->v[0] == x && it->v[1] == y) return it->colour;
  return -1;
}
double set_back_transparent(double transparent) {
  ++g_record.calls[3];
  g_record.back_transparent = transparent != 0;
  return 1;
}
double draw_text(double x, double y, const char* text, double colour) {
  ++g_record.calls[4];
  ScreenDrawing s = drawing(Kind::Text, x, y);
  s.colour = colour;
  s.text = text ? text : "";
  g_record.shown.push_back(s);
  return 1;
}
double set_pen(double width, double colour) {
  ++g_record.calls[5];
  g_record.pen_width = width, g_record.pen_colour = colour;
  return 1;
}
double set_brush(double colour) {
  ++g_record.calls[6];
  g_record.brush = colour;
  return 1;
}
double draw_rect(double x1, double y1, double x2, double y2) {
  ++g_record.calls[7];
  g_record.shown.push_back(drawing(Kind::Rect, x1, y1, x2, y2));
  return 1;
}
double draw_ellipse(double x1, double y1, double x2, double y2) {
  ++g_record.calls[8];
  g_record.shown.push_back(drawing(Kind::Ellipse, x1, y1, x2, y2));
  return 1;
}
double draw_line(double x1, double y1, double x2, double y2) {
  ++g_record.calls[9];
  g_record.shown.push_back(drawing(Kind::Line, x1, y1, x2, y2));
  return 1;
}
double load_bitmap(const char* file) {
  ++g_record.calls[10];
  std::error_code ec;
  // The error_code overload reports a bad path without throwing. Nothing is decoded, so any
  // regular file gets a number.
  if (!file || !std::filesystem::is_regular_file(file, ec)) return 0;
  g_record.bitmaps.push_back(file);
  // Numbers start at 1 because 0 means failure: the first file sits at index 0 and is bitmap 1.
  return static_cast<double>(g_record.bitmaps.size());
}
double draw_bitmap(double bitmap, double x, double y) {
  ++g_record.calls[11];
  // Negating the whole range test also refuses NaN, which fails every comparison.
  if (!(bitmap >= 1 && bitmap <= static_cast<double>(g_record.bitmaps.size()))) return 0;
  ScreenDrawing s = drawing(Kind::Bitmap, x, y);
  s.bitmap = bitmap;
  g_record.shown.push_back(s);
  return 1;
}
double clear() {
  ++g_record.calls[12];
  // Only the drawings go; pen, brush and bitmap numbers stay valid.
  g_record.shown.clear();
  return 1;
}

// Each stand-in has the very type of the library's operation of its name.
#define PVSCREEN_SAME_TYPE(op)                                             \
  static_assert(std::is_same_v<decltype(&op), decltype(&::pvscreen_##op)>, \
                "the stand-in for pvscreen_" #op " differs from the library's");
PVSCREEN_OPERATIONS(PVSCREEN_SAME_TYPE)
#undef PVSCREEN_SAME_TYPE

class Recorder : public Library {
 public:
  LibraryFunction symbol(const char* name) const override {
    struct Entry {
      const char* name;
      LibraryFunction fn;
    };
// The cast drops the signature, so callers must cast back to the exact type that the assertions
// above check.
#define PVSCREEN_ENTRY(op) {"pvscreen_" #op, reinterpret_cast<LibraryFunction>(&op)},
    static const Entry table[] = {PVSCREEN_OPERATIONS(PVSCREEN_ENTRY)};
#undef PVSCREEN_ENTRY
    for (const Entry& e : table)
      if (std::strcmp(e.name, name) == 0) return e.fn;
    return nullptr;
  }
};

}  // namespace

ScreenRecord& screen_record() { return g_record; }

// Assigns in place, so references from screen_record() stay valid, though those to its list
// elements do not.
void reset_screen_record() { g_record = ScreenRecord{}; }

std::shared_ptr<Library> screen_recorder() { return std::make_shared<Recorder>(); }

ScreenLibrarySource recording_screen_library() {
  return {screen_library_file(), [](std::string*) { return screen_recorder(); }};
}

}  // namespace platform::headless
