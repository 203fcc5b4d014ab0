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

  // The filtered pixels of one frame of a picture, as big as the frame.
  const Bitmap& filtered(const Picture& picture, int frame);

 protected:
  // Filters one frame's pixels with the current uniform value.
  virtual void apply(Bitmap& out, const Bitmap& in) const = 0;

 private:
  struct Entry {
    std::uint64_t generation = 0;
    int frame = -1;
    double value = 0;
    std::uint64_t last_use = 0;
    Bitmap pixels;
  };
  std::string m_name;
  double m_value = 0;
  std::uint64_t m_uses = 0;
  // Two layers can share one shader, so keep a couple of results.
  std::vector<Entry> m_cache;
};

}  // namespace render
