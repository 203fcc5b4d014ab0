#pragma once
// Drawn text through FreeType. "#" starts a new line ("\#" shows a "#"), and
// so do "\n" and "\r\n". Text is drawn with its top-left corner at (x, y).

#include <memory>
#include <string>
#include <string_view>

#include "render/bitmap.h"

namespace render {

class Font {
 public:
  virtual ~Font() = default;
  // Loads a font file at a pixel size; nullptr when it cannot be read.
  static std::unique_ptr<Font> load(const std::string& path, int pixel_size);
  // The system's DejaVu Sans at the program's text size (or nullptr).
  static std::unique_ptr<Font> load_default();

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

// Where the default font lives on this system ("" when not found).
std::string default_font_path();

}  // namespace render
