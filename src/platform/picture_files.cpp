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

namespace {

// The one file whose pixels are kept, with the bytes they were decoded from.
struct Kept {
  std::string path;
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<const render::Bitmap> pixels;
};

Kept& kept() {
  static Kept k;
  return k;
}

}  // namespace

std::shared_ptr<const render::Bitmap> load_pixels(const std::string& path, std::string* error) {
  Kept& k = kept();
  if (k.path.empty() || path != k.path) {
    std::optional<render::Bitmap> img = load_image_file(path, error);
    if (!img) return nullptr;
    return std::make_shared<const render::Bitmap>(std::move(*img));
  }
  // The same bytes decode to the same pixels, which are never changed in place.
  const render::DecodeLimits limits;
  std::string why;
  std::optional<std::vector<std::uint8_t>> bytes =
      read_regular_file(path_of(path), limits.max_file_bytes, &why);
  if (!bytes) {
    if (error) *error = path + ": " + why;
    return nullptr;
  }
  if (k.pixels && *bytes == k.bytes) return k.pixels;
  k.pixels = nullptr;
  std::optional<render::Bitmap> img = render::decode_image(bytes->data(), bytes->size(), error, limits);
  if (!img) return nullptr;
  k.bytes = std::move(*bytes);
  k.pixels = std::make_shared<const render::Bitmap>(std::move(*img));
  return k.pixels;
}

void keep_decoded(const std::string& path) {
  Kept& k = kept();
  if (k.path == path) return;
  k = Kept{path, {}, nullptr};
  // Decoded now, before the runs: pixels that stay for good are then not left
  // between the blocks that each run frees and asks for again.
  load_pixels(path);
}

}  // namespace platform
