// The picture import as the load bar and a drop use it: any bytes decoded
// within the program's own limits, cut into frames, the background made
// transparent.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "render/image_io.h"
#include "render/picture_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses how the picture is cut, as a strip's frame count does.
  const int frames = data[0] & 0x0F;
  const bool remove_background = (data[0] & 0x10) != 0;
  std::string error;
  auto decoded = render::decode_image(data + 1, size - 1, &error);
  if (!decoded) {
    if (error.empty()) __builtin_trap();  // every refusal says why
    return 0;
  }
  if (!render::fits_picture_limits(decoded->width(), decoded->height())) __builtin_trap();
  auto pixels = std::make_shared<const render::Bitmap>(std::move(*decoded));
  render::Picture picture = render::picture_from_pixels(pixels, frames, remove_background);
  (void)picture;
  return 0;
}
