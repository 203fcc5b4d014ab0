#pragma once
// The decoders and the PNG encoder behind image_io.h, one source file each.
// Internal to render/: everything else goes through image_io.h.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/bitmap.h"
#include "render/image_io.h"

namespace render::codec {

// ---- Shared helpers ----------------------------------------------------------

// Stores a reason for a refusal (when the caller asked for one); always returns nullopt.
std::nullopt_t refuse(std::string* error, const std::string& reason);
// true when a picture of w x h fits the limits; otherwise sets *error.
bool fits_limits(std::uint64_t w, std::uint64_t h, const DecodeLimits& limits, std::string* error);
// Turns straight R, G, B, A bytes written over a bitmap's own pixel words into
// premultiplied words, so decoders need no second full-size buffer.
void premultiply_rgba_in_place(Bitmap& image);

// ---- Formats -----------------------------------------------------------------

std::optional<Bitmap> decode_png(const std::uint8_t* data, std::size_t size, std::string* error,
                                 const DecodeLimits& limits);
std::optional<Bitmap> decode_jpeg(const std::uint8_t* data, std::size_t size, std::string* error,
                                  const DecodeLimits& limits);
std::optional<Bitmap> decode_gif(const std::uint8_t* data, std::size_t size, std::string* error,
                                 const DecodeLimits& limits);

// PNG bytes of a rectangle (empty when the rectangle is empty or encoding fails).
std::vector<std::uint8_t> encode_png(const Bitmap& image, IntRect r, PngGrain grain, std::string* error);
// The same through a cache of the last encode's bands (see image_io.h).
std::vector<std::uint8_t> encode_png(std::shared_ptr<const Bitmap> image, IntRect r, PngEncodeCache& cache,
                                     std::string* error);

}  // namespace render::codec
