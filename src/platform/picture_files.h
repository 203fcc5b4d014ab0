#pragma once
// Picture files: the file side of render/image_io.h and render/picture_io.h,
// which decode and encode bytes and never open a file themselves.

#include <memory>
#include <optional>
#include <string>

#include "render/bitmap.h"
#include "render/image_io.h"
#include "render/picture.h"

namespace platform {

// Reads and decodes a regular file; folders, pipes, devices and dangling links
// are refused at once, files over limits.max_file_bytes unread.
std::optional<render::Bitmap> load_image_file(const std::string& path, std::string* error = nullptr,
                                              const render::DecodeLimits& limits = {});
// Writes a rectangle as a PNG file without ever leaving a half-written file in
// place of a good one (see platform/atomic_file.h); a target that is no regular
// file is refused. false (and *error) on failure.
bool write_png_file(const std::string& path, const render::Bitmap& image, render::IntRect r,
                    std::string* error = nullptr);

// Replaces a picture in place with a file cut into `frames` equal frames
// (0 or 1: the whole file as one), optionally with the background colour made
// transparent, origin (0, 0). On failure the picture stays as it was.
bool replace_from_file(render::Picture& picture, const std::string& path, int frames, bool remove_background,
                       std::string* error = nullptr);
// A picture file's pixels, decoded once for every picture made from them; nullptr on failure.
std::shared_ptr<const render::Bitmap> load_pixels(const std::string& path, std::string* error = nullptr);
// For a process that loads the same file in many runs (a batch's foreground):
// decodes `path` now and keeps its pixels, and load_pixels() gives them again,
// without decoding, to every later load that reads the same bytes there.
void keep_decoded(const std::string& path);

}  // namespace platform
