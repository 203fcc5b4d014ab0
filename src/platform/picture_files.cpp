#include "platform/picture_files.h"

#include <vector>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "render/picture_io.h"

namespace platform {

std::optional<render::Bitmap> load_image_file(const std::string& path, std::string* error,
                                              const render::DecodeLimits& limits) {
  std::string why;
  std::optional<std::vector<std::uint8_t>> bytes =
      read_regular_file(path_of(path), limits.max_file_bytes, &why);
  if (!bytes) {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  }
  return render::decode_image(bytes->data(), bytes->size(), error, limits);
}

bool write_png_file(const std::string& path, const render::Bitmap& image, render::IntRect r,
                    std::string* error) {
  std::vector<std::uint8_t> png = render::encode_png(image, r, error);
  if (png.empty()) return false;
  return write_file_atomically(path, png.data(), png.size(), error);
}

bool replace_from_file(render::Picture& picture, const std::string& path, int frames, bool remove_background,
                       std::string* error) {
  std::optional<render::Bitmap> img = load_image_file(path, error);
  if (!img) return false;
  if (remove_background) render::make_background_transparent(*img);
  picture = render::Picture(std::move(*img), frames, 0, 0);
  return true;
}

std::shared_ptr<const render::Bitmap> load_pixels(const std::string& path, std::string* error) {
  std::optional<render::Bitmap> img = load_image_file(path, error);
  if (!img) return nullptr;
  return std::make_shared<const render::Bitmap>(std::move(*img));
}

}  // namespace platform
