#pragma once
// Borrowed rectangles of pixel words, so that drawing and filtering can work
// on a part of a bitmap, or on pixels kept elsewhere, without a copy.

#include <cstddef>
#include <cstdint>

#include "render/bitmap.h"

namespace render {

// Read-only: width x height pixel words, rows `stride` words apart.
struct PixelView {
  const std::uint32_t* data = nullptr;
  int width = 0, height = 0, stride = 0;

  PixelView() = default;
  PixelView(const std::uint32_t* d, int w, int h, int s) : data(d), width(w), height(h), stride(s) {}
  // All of a bitmap.
  PixelView(const Bitmap& b) : data(b.data()), width(b.width()), height(b.height()), stride(b.width()) {}

  bool empty() const { return width <= 0 || height <= 0; }
  IntRect rect() const { return {0, 0, width, height}; }
  const std::uint32_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
  // The part `r` (inside this view).
  PixelView sub(IntRect r) const { return {row(r.y) + r.x, r.w, r.h, stride}; }
};

// Writable, laid out the same way.
struct PixelSpan {
  std::uint32_t* data = nullptr;
  int width = 0, height = 0, stride = 0;

  PixelSpan() = default;
  PixelSpan(std::uint32_t* d, int w, int h, int s) : data(d), width(w), height(h), stride(s) {}
  PixelSpan(Bitmap& b) : data(b.data()), width(b.width()), height(b.height()), stride(b.width()) {}

  std::uint32_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
  operator PixelView() const { return {data, width, height, stride}; }
};

}  // namespace render
