#pragma once
// Hue shift: turns every colour round the colour wheel, keeping its brightness.

#include "render/bitmap.h"
#include "render/pixel_view.h"

namespace render::filters {

// Rotates the hue of `in` by position * 360 degrees (0..1; whole turns wrap, so
// 0 and 1 return the input bit for bit). A third of a turn takes red towards
// green, two thirds towards blue. Luma and greys are kept; alpha is kept.
// `out` may be `in`.
void hue_shift(Bitmap& out, const Bitmap& in, double position);
// The same for the part `rect` of `in` only, into the same place of `out`.
void hue_shift_rect(PixelSpan out, PixelView in, IntRect rect, double position);

}  // namespace render::filters
