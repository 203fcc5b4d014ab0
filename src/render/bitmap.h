#pragma once
// Bitmaps and colours: the one place where the program's colour integers
// (0xBBGGRR) and the in-memory pixel layout meet.
//
// Pixels are stored as 32-bit words 0xAARRGGBB, which in memory (little endian)
// are the bytes B, G, R, A -- the read-back order, so a read-back is a copy.
// Colour channels are premultiplied by alpha: blending and filtering then need
// no division and transparent neighbours never darken an edge.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace render {

// ---- Colours ---------------------------------------------------------------

// A program colour: red in bits 0-7, green 8-15, blue 16-23.
using Colour = std::uint32_t;

constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kBlack = 0;
constexpr Colour kGrey = 0x808080;
constexpr Colour kRed = 0x0000FF;
constexpr Colour kGreen = 0x00FF00;
constexpr Colour kBlue = 0xFF0000;

// Straight (not premultiplied) RGBA channels, 0..255 each.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// Program colour plus opacity -> straight channels.
Rgba rgba_from_colour(Colour c, std::uint8_t alpha = 255);
// Straight channels -> program colour (alpha dropped).
Colour colour_from_rgba(Rgba p);

// Straight channels -> stored premultiplied pixel word.
std::uint32_t premultiply(Rgba p);
// Stored premultiplied pixel word -> straight channels (rounded).
Rgba unpremultiply(std::uint32_t px);

// ---- Bitmap ----------------------------------------------------------------

struct IntRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const IntRect&) const = default;
};

class Bitmap {
 public:
  Bitmap() = default;
  // A width x height bitmap, every pixel transparent black.
  Bitmap(int width, int height);
  // A width x height bitmap whose pixels are not set yet, for a writer that
  // sets every one (a decoder): a photo's 48 MB are then written once, not twice.
  static Bitmap unset(int width, int height);

  int width() const { return m_width; }
  int height() const { return m_height; }
  bool empty() const { return m_width <= 0 || m_height <= 0; }
  IntRect rect() const { return {0, 0, m_width, m_height}; }

  // Premultiplied pixel words, row after row, no padding.
  std::uint32_t* data() { return m_pixels.data(); }
  const std::uint32_t* data() const { return m_pixels.data(); }
  std::uint32_t* row(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
  const std::uint32_t* row(int y) const { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
  std::uint32_t& at(int x, int y) { return row(y)[x]; }
  std::uint32_t at(int x, int y) const { return row(y)[x]; }

  // Straight channels of one pixel; transparent black outside the bitmap.
  Rgba get(int x, int y) const;
  // Stores straight channels at one pixel (ignored outside the bitmap).
  void set(int x, int y, Rgba p);

  // Every pixel becomes the given colour and opacity.
  void fill(Colour c, std::uint8_t alpha = 255);
  // A copy of a rectangle; parts outside this bitmap come out transparent.
  Bitmap copy_rect(IntRect r) const;
  // Straight B, G, R, A bytes of a rectangle, row after row (outside: zeros).
  std::vector<std::uint8_t> read_bgra(IntRect r) const;
  // Replaces the pixels from straight B, G, R, A bytes of width x height.
  static Bitmap from_bgra(const std::uint8_t* bytes, int width, int height);
  // Replaces the pixels from straight R, G, B, A bytes (decoder output).
  static Bitmap from_rgba(const std::uint8_t* bytes, int width, int height);
  // Straight R, G, B, A bytes of a rectangle (encoder input).
  std::vector<std::uint8_t> read_rgba(IntRect r) const;

  bool operator==(const Bitmap&) const = default;

 private:
  // Hands out pixel words without setting them; Bitmap(w, h) clears them itself.
  template <class T>
  struct Unset : std::allocator<T> {
    using value_type = T;
    Unset() = default;
    template <class U>
    Unset(const Unset<U>&) {}
    template <class U>
    struct rebind {
      using other = Unset<U>;
    };
    template <class U>
    void construct(U* p) {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
      ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
  };

  int m_width = 0;
  int m_height = 0;
  std::vector<std::uint32_t, Unset<std::uint32_t>> m_pixels;
};

}  // namespace render
