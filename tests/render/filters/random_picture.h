#pragma once
// Reproducible noisy pictures for the filter tests.

#include <cstdint>
#include <random>

#include "render/bitmap.h"

namespace render::test {

enum class Alpha { Opaque, Random };

// Random straight colours (premultiplied on store) from a fixed seed.
inline Bitmap random_picture(int w, int h, Alpha alpha, std::uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto ch = [&] { return static_cast<std::uint8_t>(byte(rng)); };
      const std::uint8_t r = ch(), g = ch(), bl = ch();
      b.set(x, y, {r, g, bl, alpha == Alpha::Opaque ? std::uint8_t{255} : ch()});
    }
  return b;
}

// Premultiplied validity: no colour channel above the alpha.
inline bool premultiplied_valid(std::uint32_t px) {
  const std::uint32_t a = px >> 24;
  return ((px >> 16) & 0xff) <= a && ((px >> 8) & 0xff) <= a && (px & 0xff) <= a;
}

}  // namespace render::test
