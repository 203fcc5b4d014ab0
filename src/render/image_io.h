#pragma once
// Pictures in and out as bytes. Decoders are chosen by a file's first bytes,
// never by its name, and refuse damaged or oversized files before allocating.
// Reading and writing the files themselves is platform/picture_files.h.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/bitmap.h"

namespace render {

enum class ImageFormat { Unknown, Png, Jpeg, Gif, Bmp };

// The largest picture the program reads. What it saves stays within these, so
// every picture it writes can be loaded again.
inline constexpr int kMaxPictureSide = 32768;                          // either side, in pixels
inline constexpr std::uint64_t kMaxPicturePixels = 8192ull * 8192ull;  // width times height
// Whether a w x h picture lies within the limits above.
constexpr bool fits_picture_limits(std::uint64_t w, std::uint64_t h) {
  return w <= static_cast<std::uint64_t>(kMaxPictureSide) &&
         h <= static_cast<std::uint64_t>(kMaxPictureSide) && w * h <= kMaxPicturePixels;
}

// Size limits every decoder checks before it allocates.
struct DecodeLimits {
  int max_side = kMaxPictureSide;                // either side, in pixels
  std::uint64_t max_pixels = kMaxPicturePixels;  // width times height
  std::uint64_t max_file_bytes = 512ull << 20;   // files larger are refused unread
};

// Recognises the format from the first bytes of a file.
ImageFormat sniff_format(const std::uint8_t* data, std::size_t size);

// Decodes a file in memory; nullopt (with a reason in *error) when refused.
std::optional<Bitmap> decode_image(const std::uint8_t* data, std::size_t size, std::string* error = nullptr,
                                   const DecodeLimits& limits = {});

// Every pixel of the same colour as the bottom-left pixel becomes transparent.
void make_background_transparent(Bitmap& image);

// PNG bytes of a rectangle of a bitmap (parts outside it come out transparent);
// empty (and *error) on failure. Files are written by platform/picture_files.h.
std::vector<std::uint8_t> encode_png(const Bitmap& image, IntRect r, std::string* error = nullptr);
// How bands of grain (filtered bytes where runs and repeats are rare) are
// deflated: by zlib's run-length strategy, as every file is unless its writer
// asks, or by the encoder's own coder of literals, some 5 times as fast at
// the same size.
enum class PngGrain { Zlib, Literals };
// The same, with grain coded as asked.
std::vector<std::uint8_t> encode_png(const Bitmap& image, IntRect r, PngGrain grain,
                                     std::string* error = nullptr);

// What the last encode of one file kept: its pixels, and each band of rows as
// deflated. For a picture encoded again and again with small changes (a sketch
// line), so that only the bands whose rows changed are deflated again. One
// encode at a time per cache.
struct PngEncodeCache {
  PngEncodeCache();
  ~PngEncodeCache();
  PngEncodeCache(const PngEncodeCache&) = delete;
  PngEncodeCache& operator=(const PngEncodeCache&) = delete;
  // Forgets what was kept: the next encode starts afresh.
  void clear();

  PngGrain grain = PngGrain::Zlib;  // how the owner's file codes grain

  struct State;  // the encoder's own
  std::unique_ptr<State> state;
};
// The same bytes as encode_png above with the cache's `grain`, through `cache`. The cache keeps `image`
// to compare the next encode with, so its pixels must never change afterwards.
std::vector<std::uint8_t> encode_png(std::shared_ptr<const Bitmap> image, IntRect r, PngEncodeCache& cache,
                                     std::string* error = nullptr);

}  // namespace render
