/*
 * Builds pictures from bitmaps, copying pixels only to alter or crop them.
 */
#include "render/picture_io.h"

#include <memory>

#include "render/image_io.h"

namespace render {

Picture picture_from_pixels(const std::shared_ptr<const Bitmap>& pixels, int frames, bool remove_background) {
  // Null pixels must leave here: the copy below dereferences them.
  if (!remove_background || !pixels) return Picture(pixels, frames, 0, 0);
  // Other holders of `pixels` keep the background.
  Bitmap changed = *pixels;
  make_background_transparent(changed);
  return Picture(std::move(changed), frames, 0, 0);
}

PictureHandle picture_from_rect(const Bitmap& target, IntRect r) {
  return std::make_shared<Picture>(target.copy_rect(r), 1, 0, 0);
}

}  // namespace render
