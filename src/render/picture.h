#pragma once
// Pictures: one bitmap cut into N equal sub-images laid side by side, with an
// origin (the point that a component's position names).

#include <cstdint>
#include <memory>
#include <string>

#include "render/bitmap.h"

namespace render {

class Picture {
 public:
  Picture() = default;
  // A picture of `frames` sub-images cut from `strip`; frames <= 1 means one.
  // When the width is no multiple of the count, each frame is width / frames
  // pixels wide (rounded down) and the remaining columns on the right are unused.
  Picture(Bitmap strip, int frames, double xorigin = 0, double yorigin = 0);
  // The same over pixels that are already shared (a render target drawn for the
  // last time): no copy is made, and nothing may change them afterwards.
  Picture(std::shared_ptr<const Bitmap> strip, int frames, double xorigin = 0, double yorigin = 0);

  int frame_count() const { return m_frames; }
  int frame_width() const { return m_frame_width; }
  int frame_height() const { return bitmap().height(); }
  double xorigin = 0;  // origin inside a frame, in pixels
  double yorigin = 0;
  std::string name;  // the program's own pictures are named; "" for those made at run time

  const Bitmap& bitmap() const { return m_bitmap ? *m_bitmap : kNoPixels; }
  // The pixels, shared: they never change, so a holder may keep them after the
  // picture is replaced or freed (a frame's draw list does).
  const std::shared_ptr<const Bitmap>& pixels() const { return m_bitmap; }
  // The rectangle of sub-image `index` (wrapped into 0..frames-1) in bitmap().
  IntRect frame_rect(int index) const;
  // Changes every time the pixels are replaced, so caches can tell.
  std::uint64_t generation() const { return m_generation; }

 private:
  static const Bitmap kNoPixels;
  std::shared_ptr<const Bitmap> m_bitmap;
  int m_frames = 1;
  int m_frame_width = 0;
  std::uint64_t m_generation = 0;
};

using PictureHandle = std::shared_ptr<Picture>;
// A picture shared by whoever shows it: the program's own art, made once. Nobody
// changes it, so a frame that did not change is known as unchanged.
using SharedPicture = std::shared_ptr<const Picture>;

// Wraps a sub-image number into 0..count-1 the way animation does.
int wrap_frame(double index, int count);

}  // namespace render
