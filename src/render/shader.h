#pragma once
// The program's pixel "shaders": CPU filters that colour a draw and change
// nothing else. A uniform is looked up by name once and set before each draw;
// filtered pixels are cached until the picture, the frame or the uniform changes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/bitmap.h"
#include "render/picture.h"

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
  // the current uniform value.
  const Bitmap& filtered(const Picture& picture, int frame) {
    return filtered(picture.bitmap(), picture.frame_rect(frame), picture.generation(), m_value);
  }
  // The same for the rectangle `frame` of pixels known by `generation`, with
  // the uniform at `value` (a replayed draw brings the value it was made with).
  const Bitmap& filtered(const Bitmap& pixels, IntRect frame, std::uint64_t generation, double value);

  // How many times the filter has run (each cache miss), for tests and benchmarks.
  std::uint64_t runs() const { return m_runs; }

 protected:
  // Filters one frame's pixels with the uniform at `value`.
  virtual void apply(Bitmap& out, const Bitmap& in, double value) const = 0;

 private:
  struct Entry {
    std::uint64_t generation = 0;
    IntRect frame;
    double value = 0;
    std::uint64_t last_use = 0;
    Bitmap pixels;
  };
  std::string m_name;
  double m_value = 0;
  std::uint64_t m_uses = 0;
  std::uint64_t m_runs = 0;
  // Two layers can share one shader, so keep a couple of results.
  std::vector<Entry> m_cache;
};

}  // namespace render
