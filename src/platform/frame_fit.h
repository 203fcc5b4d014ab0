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
// A window position in room pixels, for a frame showing `view` placed by frame_area().
Point window_to_view(Point p, Size window, Size frame, Size view);

}  // namespace platform
