#pragma once
// Picture resources made from decoded pixels and render targets (from files:
// platform/picture_files.h).

#include <memory>
#include <string>

#include "render/bitmap.h"
#include "render/picture.h"

namespace render {

// A picture of `frames` equal frames from decoded pixels, origin (0, 0). Without
// background removal it shares the pixels; with it, it gets its own changed copy.
Picture picture_from_pixels(const std::shared_ptr<const Bitmap>& pixels, int frames, bool remove_background);
// A one-frame picture from a rectangle of a render target, origin at its top-left.
PictureHandle picture_from_rect(const Bitmap& target, IntRect r);

}  // namespace render
