#pragma once
// Picture resources made from files and render targets.

#include <memory>
#include <string>

#include "render/bitmap.h"
#include "render/picture.h"

namespace render {

// Replaces a picture in place with a file cut into `frames` equal frames
// (0 or 1: the whole file as one), optionally with the background colour made
// transparent, origin (0, 0). On failure the picture stays as it was.
bool replace_from_file(Picture& picture, const std::string& path, int frames, bool remove_background,
                       std::string* error = nullptr);
// A picture file's pixels, decoded once for every picture made from them; nullptr on failure.
std::shared_ptr<const Bitmap> load_pixels(const std::string& path, std::string* error = nullptr);
// A picture of `frames` equal frames from decoded pixels, origin (0, 0). Without
// background removal it shares the pixels; with it, it gets its own changed copy.
Picture picture_from_pixels(const std::shared_ptr<const Bitmap>& pixels, int frames, bool remove_background);
// A one-frame picture from a rectangle of a render target, origin at its top-left.
PictureHandle picture_from_rect(const Bitmap& target, IntRect r);

}  // namespace render
