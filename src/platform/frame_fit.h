#pragma once
// Where a window shows its frame: as large as fits, keeping its shape, centred,
// and how a window position maps back to the room pixels the frame shows.
// Shared by the window backends.

#include "platform/platform.h"

namespace platform {

// The rectangle of the window that the frame fills.
struct Area {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Area&) const = default;
};
// Where a frame lands in the window: as large as fits, keeping its shape, centred.
Area frame_area(Size frame, Size window);
// True when frame_area() shows each frame pixel as a square of whole window pixels.
bool whole_multiple(Size frame, Size window);
// The scale a window of `size` opens at on a screen whose free area is
// `usable`: the largest whole multiple that leaves a tenth of the screen
// free, at least 1, and 1.5 where 2 does not fit but 1.5 does.
double default_scale(Size size, Size usable);
// A window position in room pixels, for a frame showing `view` placed by frame_area().
Point window_to_view(Point p, Size window, Size frame, Size view);

}  // namespace platform
