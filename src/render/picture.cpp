/*
 * Cuts a shared pixel strip into equal side-by-side frames; construction fixes their count and
 * width, and lookups wrap the index first.
 */
#include "render/picture.h"

#include <atomic>
#include <cmath>

namespace render {

// Starts at 1, so 0 is left to default-constructed pictures.
static std::uint64_t next_generation() {
  static std::atomic<std::uint64_t> counter{1};
  return counter++;
}

const Bitmap Picture::kNoPixels;

Picture::Picture(Bitmap strip, int frames, double xo, double yo)
    : Picture(std::make_shared<const Bitmap>(std::move(strip)), frames, xo, yo) {}

Picture::Picture(std::shared_ptr<const Bitmap> strip, int frames, double xo, double yo)
    : xorigin(xo),
      yorigin(yo),
      m_bitmap(strip ? std::move(strip) : std::make_shared<const Bitmap>()),
      m_generation(next_generation()) {
  const int w = m_bitmap->width();
  m_frames = frames < 1 ? 1 : frames;
  // Keeps each frame at least one pixel wide; an empty strip gives width 0.
  if (m_frames > w && w > 0) m_frames = w;
  m_frame_width = w / m_frames;
}

IntRect Picture::frame_rect(int index) const {
  int i = wrap_frame(index, m_frames);
  return {i * m_frame_width, 0, m_frame_width, bitmap().height()};
}

int wrap_frame(double index, int count) {
  if (count <= 1) return 0;
  // The nudge makes 2.9999999999 count as frame 3.
  double f = std::floor(index + 1e-9);
  double m = std::fmod(f, static_cast<double>(count));
  // fmod keeps the sign: index -1 of 4 gives -1, then 3.
  if (m < 0) m += count;
  return static_cast<int>(m);
}

}  // namespace render
