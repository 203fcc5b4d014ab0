#pragma once
// Greyscale: every pixel becomes the grey of its perceived brightness.

#include "render/bitmap.h"

namespace render::filters {

// out = grey of the Rec. 601 luma of `in` (0.299 R + 0.587 G + 0.114 B), alpha kept.
// The weights are applied to the premultiplied channels: the sum is linear, so
// this equals premultiplying the grey of the straight colour. `out` may be `in`.
void greyscale(Bitmap& out, const Bitmap& in);

}  // namespace render::filters
