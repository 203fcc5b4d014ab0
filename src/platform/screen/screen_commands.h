#pragma once
// What both screen-drawing libraries (X11, Windows) share: the drawing
// requests callers queue, the conversion of their numbers, and the reading of
// BMP files. Each library draws the requests its own way.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pvscreen_common {

inline constexpr int kLargestBitmapSide = 16384;
inline constexpr std::uint64_t kLargestBitmapPixels = 64ull << 20;

struct Pen {
  int width = 1;
  std::uint32_t colour = 0;  // 0xBBGGRR
  std::int64_t brush = -1;   // -1 hollow
  bool back_transparent = true;
};

struct Bitmap {
  int w = 0, h = 0;
  std::vector<std::uint32_t> bgr;  // 0xBBGGRR a pixel, top row first
};

struct Command {
  enum class Kind { Pixel, Text, Rect, Ellipse, Line, MakeBitmap, Bitmap, Clear, ReadPixel } kind{};
  int v[4] = {};
  Pen pen;
  std::string text;
  int bitmap = 0;
  std::shared_ptr<Bitmap> pixels;  // MakeBitmap
};

inline int to_int(double v) {
  return std::isfinite(v) ? static_cast<int>(std::clamp(std::floor(v), -1e6, 1e6)) : 0;
}

inline std::uint32_t to_colour(double v) {
  return std::isfinite(v) ? static_cast<std::uint32_t>(std::clamp(v, 0.0, 16777215.0)) : 0;
}

inline std::uint32_t le(const unsigned char* p, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The largest BMP file read: the largest bitmap at 32 bits a pixel, and its headers.
inline constexpr std::uint64_t kLargestBitmapFile = kLargestBitmapPixels * 4 + (1u << 16);

// An uncompressed 24 or 32 bit BMP file's bytes; nullptr when they are none.
inline std::shared_ptr<Bitmap> read_bmp(const std::vector<std::uint8_t>& d) {
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return nullptr;
  const std::uint32_t offset = le(&d[10], 4);
  const auto w = static_cast<std::int32_t>(le(&d[18], 4)), h = static_cast<std::int32_t>(le(&d[22], 4));
  const std::uint32_t bpp = le(&d[28], 2), compression = le(&d[30], 4);
  if ((bpp != 24 && bpp != 32) || !(compression == 0 || (compression == 3 && bpp == 32))) return nullptr;
  const std::int64_t height = h < 0 ? -static_cast<std::int64_t>(h) : h;
  if (w <= 0 || height <= 0 || w > kLargestBitmapSide || height > kLargestBitmapSide ||
      static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(height) > kLargestBitmapPixels)
    return nullptr;
  const std::size_t stride = (static_cast<std::size_t>(w) * bpp + 31) / 32 * 4;
  if (offset > d.size() || d.size() - offset < stride * static_cast<std::size_t>(height)) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->w = w, b->h = static_cast<int>(height);
  b->bgr.resize(static_cast<std::size_t>(w) * b->h);
  for (int y = 0; y < b->h; ++y) {
    // Rows are stored bottom row first unless the height is negative.
    const int row = h < 0 ? y : b->h - 1 - y;
    const unsigned char* p = &d[offset + stride * static_cast<std::size_t>(row)];
    for (int x = 0; x < w; ++x, p += bpp / 8)
      b->bgr[static_cast<std::size_t>(y) * w + x] = p[2] | p[1] << 8 | p[0] << 16;
  }
  return b;
}

}  // namespace pvscreen_common
