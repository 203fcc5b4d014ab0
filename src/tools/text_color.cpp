#include "tools/text_color.h"

namespace tools {

render::Colour text_color(render::Colour background) {
  const render::Colour r = background & 0xff, g = (background >> 8) & 0xff, b = (background >> 16) & 0xff;
  // The exchange of red and blue is how the program has always shown its texts.
  return (255 - b) | (255 - g) << 8 | (255 - r) << 16;
}

}  // namespace tools
