/*
 * Turns bytes in memory into premultiplied bitmaps and bitmaps into PNG bytes, leaving the format
 * work to the codec namespace. decode_image checks the byte count, has sniff_format pick the
 * format from the leading bytes, then passes the data, the limits and the error pointer on to one
 * decoder. The helpers in codec go the other way: decoders call them to report a refusal, to test
 * dimensions before allocating and to finish their pixels. Nothing here keeps state between calls;
 * the only lasting state is the PngEncodeCache that a caller passes in.
 */
#include "render/image_io.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "render/filters/simd.h"
#include "render/image_codecs.h"

namespace render {

static_assert(std::endian::native == std::endian::little, "pixel words are read as B, G, R, A bytes");

// ---- Shared decoder helpers ---------------------------------------------------

namespace codec {

std::nullopt_t refuse(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return std::nullopt;
}

// Works through refuse() only to store the message; its nullopt is dropped and false returned
// instead.
bool fits_limits(std::uint64_t w, std::uint64_t h, const DecodeLimits& limits, std::string* error) {
  std::string size = std::to_string(w) + "x" + std::to_string(h);
  if (w == 0 || h == 0) {
    refuse(error, "picture has no pixels (" + size + ")");
    return false;
  }
  // The order matters: max_side is known to be positive before it is cast, since a negative one
  // would turn into a huge unsigned limit. Both sides are known to fit an int before w * h is
  // formed, so the product stays below 2^62 and cannot wrap.
  if (limits.max_side <= 0 || w > static_cast<std::uint64_t>(limits.max_side) ||
      h > static_cast<std::uint64_t>(limits.max_side) || w * h > limits.max_pixels) {
    refuse(error, "picture too large (" + size + ")");
    return false;
  }
  return true;
}

namespace {

// R, G, B, A bytes (a little-endian word 0xAABBGGRR) -> our premultiplied
// 0xAARRGGBB, each channel c * a / 255 exactly rounded as premultiply()
// rounds it. Independent words and no branches: the loop vectorises.
PICTAVINE_KERNEL void premultiply_words(std::uint32_t* px, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t w = px[i], a = w >> 24;
    auto mul = [a](std::uint32_t c) {
      // Divides by 255 without a division: c = 200, a = 128 gives t = 25728, then (25728 + 100) >>
      // 8 = 100, the rounding of 100.39.
      const std::uint32_t t = c * a + 128;
      return (t + (t >> 8)) >> 8;
    };
    px[i] = (a << 24) | (mul(w & 0xff) << 16) | (mul((w >> 8) & 0xff) << 8) | mul((w >> 16) & 0xff);
  }
}

}  // namespace

// Run this once per image: a second pass would swap red and blue back and scale the colours by
// alpha again.
void premultiply_rgba_in_place(Bitmap& image) {
  simd::run<premultiply_words>(image.data(), static_cast<std::size_t>(image.width()) * image.height());
}

}  // namespace codec

// ---- Decoding ----------------------------------------------------------------

ImageFormat sniff_format(const std::uint8_t* data, std::size_t size) {
  auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    // The size test comes first, so a short or empty file is never read past its end.
    return size >= magic.size() && std::equal(magic.begin(), magic.end(), data);
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) return ImageFormat::Png;
  if (starts({0xff, 0xd8, 0xff})) return ImageFormat::Jpeg;
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'}))
    return ImageFormat::Gif;
  if (starts({'B', 'M'})) return ImageFormat::Bmp;
  return ImageFormat::Unknown;
}

std::optional<Bitmap> decode_image(const std::uint8_t* data, std::size_t size, std::string* error,
                                   const DecodeLimits& limits) {
  if (size > limits.max_file_bytes) return codec::refuse(error, "file too large");
  switch (sniff_format(data, size)) {
    case ImageFormat::Png:
      return codec::decode_png(data, size, error, limits);
    case ImageFormat::Jpeg:
      return codec::decode_jpeg(data, size, error, limits);
    case ImageFormat::Gif:
      return codec::decode_gif(data, size, error, limits);
    case ImageFormat::Bmp:
      return codec::refuse(error, "BMP pictures are not supported yet");
    case ImageFormat::Unknown:
      break;
  }
  // Reached by unknown formats and by empty input, which matches no signature above.
  return codec::refuse(error, size == 0 ? "file is empty" : "not a picture format Pictavine reads");
}

// ---- Editing -----------------------------------------------------------------

void make_background_transparent(Bitmap& image) {
  if (image.empty()) return;
  Rgba key = unpremultiply(image.at(0, image.height() - 1));
  // The key's own alpha is dropped, so opaque pixels can be matched by comparing whole words,
  // without unpremultiplying each one.
  std::uint32_t opaque_key = premultiply({key.r, key.g, key.b, 255});
  std::uint32_t* px = image.data();
  std::size_t n = static_cast<std::size_t>(image.width()) * image.height();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t a = px[i] >> 24;
    if (a == 255) {
      if (px[i] == opaque_key) px[i] = 0;
    } else if (a != 0) {
      // Premultiplied words of one colour differ with alpha, so translucent pixels are compared by
      // their straight colour.
      Rgba p = unpremultiply(px[i]);
      if (p.r == key.r && p.g == key.g && p.b == key.b) px[i] = 0;
    }
  }
}

// ---- Writing -----------------------------------------------------------------

std::vector<std::uint8_t> encode_png(const Bitmap& image, IntRect r, std::string* error) {
  return codec::encode_png(image, r, PngGrain::Zlib, error);
}

std::vector<std::uint8_t> encode_png(const Bitmap& image, IntRect r, PngGrain grain, std::string* error) {
  return codec::encode_png(image, r, grain, error);
}

std::vector<std::uint8_t> encode_png(std::shared_ptr<const Bitmap> image, IntRect r, PngEncodeCache& cache,
                                     std::string* error) {
  return codec::encode_png(std::move(image), r, cache, error);
}

}  // namespace render
