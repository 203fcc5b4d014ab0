#pragma once
// Blur: a Gaussian blur whose strength follows the program's "blur" setting.

#include "render/bitmap.h"
#include "render/pixel_view.h"

namespace render::filters {

// The Gaussian sigma, in pixels, for a width x height picture at blur setting
// `value`: sigma = max(width, height) / value, with `value` clamped to
// 100 (strongest) .. 1000 (lightest). Relative to the picture's size, so a
// picture looks equally blurred at any resolution: 1000 on a 4000-pixel-wide
// picture is sigma 4, 100 is sigma 40. Lower values always blur more.
double blur_sigma(int width, int height, double value);

// out = `in` blurred with blur_sigma(width, height, value), same size. Works on
// premultiplied channels, so transparent neighbours add no dark halo. Beyond
// the border the border pixel repeats (clamp to edge): an opaque picture stays
// opaque up to its edge. `threads` splits the work (0: every thread the program may use);
// the result is bit-identical for any count. `out` may be `in`.
void blur(Bitmap& out, const Bitmap& in, double value, int threads = 0);

// Only the part `rect` of that blur, written into the same place of `out`
// (as large as `in`, and not overlapping it): exactly the pixels a whole blur
// gives there, at a cost that follows the part's size plus the blur's reach.
void blur_rect(PixelSpan out, PixelView in, IntRect rect, double value, int threads = 0);

}  // namespace render::filters
