#pragma once
// The program's pixel "shaders": CPU filters that colour a draw and change
// nothing else. A uniform is looked up by name once and set before each draw;
// filtered pixels are cached until the picture, the frame or the uniform changes.
//
// A filter that can work on a part of a picture (the blur) fills only the
// part that draws read, in tiles, and the rest when a later draw reaches it:
// a big picture mostly outside the window costs what its visible part costs.
// Each tile holds exactly what filtering the whole picture puts there.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/bitmap.h"
#include "render/picture.h"
#include "render/pixel_view.h"

namespace render {

class Shader {
 public:
  explicit Shader(std::string name) : m_name(std::move(name)) {}
  virtual ~Shader() = default;
  const std::string& name() const { return m_name; }

  // The handle of a uniform, or -1 when the shader has none of that name.
  virtual int uniform(std::string_view name) const = 0;
  // Sets a uniform's value for the following draws (unknown handles ignored).
  void set_uniform(int handle, double value) {
    if (handle == 0) m_value = value;
  }
  double uniform_value() const { return m_value; }

  // The filtered pixels of one frame of a picture, as big as the frame, with
  // the current uniform value, all of them filled in.
  PixelView filtered(const Picture& picture, int frame) {
    const IntRect r = picture.frame_rect(frame);
    return filtered(picture.bitmap(), r, picture.generation(), m_value, {0, 0, r.w, r.h});
  }
  // The same for the rectangle `frame` of pixels known by `generation`, with
  // the uniform at `value` (a replayed draw brings the value it was made with).
  // Of the result only the part `need` (frame pixels) is sure to be filled in.
  PixelView filtered(const Bitmap& pixels, IntRect frame, std::uint64_t generation, double value,
                     IntRect need);

  // How many times the filter started on a picture, frame and value (each
  // cache miss), for tests and benchmarks.
  std::uint64_t runs() const { return m_runs; }
  // How many pixels it has filtered in all, parts included.
  std::uint64_t filtered_pixels() const { return m_pixels_filtered; }

 protected:
  // Filters one frame's pixels with the uniform at `value`.
  virtual void apply(Bitmap& out, const Bitmap& in, double value) const = 0;
  // Whether apply_rect() can filter a part on its own.
  virtual bool filters_parts() const { return false; }
  // Filters only the part `rect` of `in` into the same place of `out` (as large as `in`).
  virtual void apply_rect(PixelSpan, PixelView, IntRect, double) const {}

 private:
  // Pixel words straight from the allocator, left unset: pages never written
  // take no memory, so a result only filled in where it was drawn costs only
  // that, and a draw reads only the tiles it had filled in.
  struct Free {
    void operator()(std::uint32_t* p) const { std::free(p); }
  };
  using PartPixels = std::unique_ptr<std::uint32_t[], Free>;

  struct Entry {
    std::uint64_t generation = 0;
    IntRect frame;
    double value = 0;
    std::uint64_t last_use = 0;
    Bitmap pixels;  // whole frames
    // Parts: the frame's pixels, and which tiles are filled in.
    PartPixels part_pixels;
    std::vector<std::uint8_t> tile_done;
    int tiles_x = 0;
    PixelView view() const;
  };
  // Fills the tiles of `need` that are not filled in yet.
  void fill_parts(Entry& e, const Bitmap& pixels, IntRect need);

  std::string m_name;
  double m_value = 0;
  std::uint64_t m_uses = 0;
  std::uint64_t m_runs = 0;
  std::uint64_t m_pixels_filtered = 0;
  // Two layers can share one shader, so keep a couple of results.
  std::vector<Entry> m_cache;
};

}  // namespace render
