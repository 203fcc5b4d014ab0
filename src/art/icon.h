#pragma once
// The program's icon: two pictures laid over each other on a dark tile, the
// front one see-through, with a vine climbing past them. Drawn from shapes at
// any size, so every size of the desktop's icon theme is sharp.

#include "render/bitmap.h"

namespace art {

// The icon, size x size pixels, with transparent corners.
render::Bitmap icon_bitmap(int size);

}  // namespace art
