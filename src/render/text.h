#pragma once
// Drawn text through FreeType. "#" starts a new line ("\#" shows a "#"), and
// so do "\n" and "\r\n". Text is drawn with its top-left corner at (x, y).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/bitmap.h"

namespace render {

class Font {
 public:
  virtual ~Font() = default;
  // A font from a font file's bytes at a pixel size; nullptr when they hold none.
  // (Font files are found and read by platform/fonts.h.)
  static std::unique_ptr<Font> from_bytes(std::vector<std::uint8_t> file, int pixel_size);

  // Distance between the tops of two lines, in pixels.
  virtual int line_height() const = 0;
  // Distance from a line's top to its baseline, in pixels.
  virtual int ascender() const = 0;
  // Width of the widest line of `text`, in pixels, unscaled.
  virtual double text_width(std::string_view text) const = 0;
  // Height of `text`'s lines (count times line_height()), in pixels, unscaled.
  virtual double text_height(std::string_view text) const = 0;
  // Draws `text` in a colour and opacity, stretched by xscale and yscale.
  virtual void draw(Bitmap& dst, double x, double y, std::string_view text, Colour c, double alpha,
                    double xscale = 1, double yscale = 1) const = 0;
};

// The program's labels are sized for this: two lines fit a 32-pixel box.
inline constexpr int kDefaultPixelSize = 12;

}  // namespace render
