#pragma once
// Shared by the filter kernels: the output takes the input's size.

#include "render/bitmap.h"

namespace render::filters {

// Gives `out` the size of `in`, keeping its pixel buffer when the size already
// matches (so `out` may be `in`, and repeated calls do not reallocate).
inline void match_size(Bitmap& out, const Bitmap& in) {
  if (out.width() != in.width() || out.height() != in.height()) out = Bitmap(in.width(), in.height());
}

}  // namespace render::filters
