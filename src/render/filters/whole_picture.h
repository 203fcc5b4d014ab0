#pragma once
// The colorizer's recolouring: every pixel falls into a brightness class by the
// sum of its red, green and blue, and the palette names one channel per class
// that takes the chosen level.

#include <cstdint>

#include "render/bitmap.h"

namespace render::filters {

// ---- The rule for one pixel ----

// Classes by r + g + b (0 to 765): 1 dark up to 255, 2 middle up to 510, 3 bright above.
constexpr int brightness_class(int sum) { return sum <= 255 ? 1 : sum <= 510 ? 2 : 3; }

// The channels of a straight pixel word 0xAARRGGBB (bytes B, G, R, A in memory).
inline constexpr std::uint32_t kRedChannel = 0x00FF0000u, kGreenChannel = 0x0000FF00u,
                               kBlueChannel = 0x000000FFu;

// Palettes 0 to 6: 0 keeps the colours, 1 to 6 replace one channel per class.
inline constexpr int kPaletteCount = 7;

// The channel that palette `palette` replaces in class `cls` (1 to 3), as a mask of
// the pixel word; 0 (none) for palette 0 and for numbers outside the palettes.
constexpr std::uint32_t replaced_channel(int palette, int cls) {
  constexpr std::uint32_t R = kRedChannel, G = kGreenChannel, B = kBlueChannel;
  constexpr std::uint32_t table[kPaletteCount][3] = {
      {0, 0, 0}, {R, G, B}, {R, B, G}, {G, R, B}, {G, B, R}, {B, G, R}, {B, R, G},
  };
  if (palette < 0 || palette >= kPaletteCount || cls < 1 || cls > 3) return 0;
  return table[palette][cls - 1];
}

// One straight pixel word with the palette's three channels already looked up
// (dark, middle, bright) and the level in every colour byte: the class's channel
// takes the level, the rest (alpha included) stays.
constexpr std::uint32_t recolour_with(std::uint32_t px, std::uint32_t dark, std::uint32_t middle,
                                      std::uint32_t bright, std::uint32_t levels) {
  const int cls = brightness_class(static_cast<int>(((px >> 16) & 0xff) + ((px >> 8) & 0xff) + (px & 0xff)));
  const std::uint32_t m = cls == 1 ? dark : cls == 2 ? middle : bright;
  return (px & ~m) | (levels & m);
}

// One straight pixel word recoloured by palette `palette` at `level`.
constexpr std::uint32_t recolour(std::uint32_t px, int palette, std::uint8_t level) {
  return recolour_with(px, replaced_channel(palette, 1), replaced_channel(palette, 2),
                       replaced_channel(palette, 3), level * 0x010101u);
}

// ---- The whole picture ----

// out = each pixel of `bgra` (straight B, G, R, A bytes, width x height, rows from
// the top, no padding) recoloured by recolour() and premultiplied by its own alpha:
// what drawing every pixel as a point of opacity alpha / 255 onto a transparent
// target gives, bit for bit. `palette` outside 0 to 6 keeps the colours; `level`
// is clamped to 0 to 255.
void whole_picture(Bitmap& out, const std::uint8_t* bgra, int width, int height, int palette, int level);

}  // namespace render::filters
