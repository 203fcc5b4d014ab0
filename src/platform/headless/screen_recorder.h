#pragma once
// The headless stand-in for the screen-drawing library: the same thirteen
// operations under the same names (platform/screen/screen_draw.h), which
// record what would be on the screen instead of drawing it, so that tests and
// scripted runs can check it. Like the screen, there is one per process.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/library.h"

namespace platform::headless {

// One drawing on the stand-in screen.
struct ScreenDrawing {
  enum class Kind { Pixel, Text, Rect, Ellipse, Line, Bitmap };
  Kind kind = Kind::Line;
  double v[4] = {};   // x1, y1, x2, y2 (Pixel, Text, Bitmap: x, y)
  double width = 1;   // the pen's width
  double colour = 0;  // the pen's colour (Pixel, Text: their own)
  double brush = -1;  // Rect, Ellipse: the fill, -1 none
  double bitmap = 0;  // Bitmap: its number
  std::string text;   // Text
};

struct ScreenRecord {
  bool initialised = false;
  std::vector<ScreenDrawing> shown;   // on the screen now, oldest first
  std::array<long long, 13> calls{};  // calls of each operation, in handle order (_01 first)
  double pen_width = 1, pen_colour = 0, brush = -1;
  bool back_transparent = true;
  std::vector<std::string> bitmaps;  // loaded files, by number - 1
};

// What the stand-in screen shows and was asked.
ScreenRecord& screen_record();
// Forgets everything (the start of a test or of a scripted run).
void reset_screen_record();
// The stand-in as a library whose operations are found by their names.
std::shared_ptr<Library> screen_recorder();
// The stand-in as the source of a run's screen library, under the real library's file name.
ScreenLibrarySource recording_screen_library();

}  // namespace platform::headless
