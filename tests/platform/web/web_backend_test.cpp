// The web backend's own rules: keys by the browser's names, the canvas's
// bytes, the pacing on displays of other rates, and the picker's accept list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/library.h"
#include "platform/web/web_services.h"
#include "platform/web/web_window.h"
#include "render/bitmap.h"

using platform::web::FramePacer;

TEST(WebKeys, BrowserKeyNamesGiveTheProgramsCodes) {
  struct Case {
    const char* key;
    int code;
  } cases[] = {
      {"Backspace", keys::kBackspace},
      {"Enter", keys::kEnter},
      {"Escape", keys::kEscape},
      {" ", keys::kSpace},
      {"End", keys::kEnd},
      {"ArrowLeft", keys::kLeft},
      {"ArrowUp", keys::kUp},
      {"ArrowRight", keys::kRight},
      {"ArrowDown", keys::kDown},
      {"a", 'A'},
      {"Z", 'Z'},
      {"0", '0'},
      {"9", '9'},
      {"F1", keys::kF1},
      {"Control", keys::kCtrl},
      {"Shift", keys::kShift},
      {"F5", -1},
      {"Alt", -1},
      {"Meta", -1},
      {"-", -1},
      {"é", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::web::key_code_from_dom(c.key), c.code) << c.key;
}

TEST(WebCanvas, PixelsBecomeOpaqueRgbaBytesWithRedFirst) {
  // Red on blue, asymmetric: a swap of red and blue or of two pixels shows.
  render::Bitmap b(2, 1);
  b.set(0, 0, render::rgba_from_colour(render::kRed));
  b.set(1, 0, render::rgba_from_colour(0x804020));
  std::vector<std::uint8_t> rgba(8);
  platform::web::rgba_of_pixels(b.data(), rgba.data(), 2);
  EXPECT_EQ(rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0x20, 0x40, 0x80, 255}));
}

TEST(WebPacer, AnimationFramesRunAtSixtyASecondOnEveryDisplay) {
  // Frames run over one second of animation frames at each display's rate.
  struct Case {
    double display_hz;
    int low, high;  // frames run
  } cases[] = {{60, 59, 61}, {120, 59, 61}, {90, 44, 61}, {59.94, 58, 61}};
  for (const Case& c : cases) {
    const double period = 1000.0 / 60, step = 1000.0 / c.display_hz;
    double last = -1e9;
    int ran = 0;
    for (double t = 0; t < 1000 - 1e-9; t += step)
      if (FramePacer::due(t, last, period)) last = t, ++ran;
    EXPECT_GE(ran, c.low) << c.display_hz << " Hz";
    EXPECT_LE(ran, c.high) << c.display_hz << " Hz";
  }
}

TEST(WebPicker, FiltersBecomeTheInputsAcceptList) {
  struct Case {
    const char* filter;
    const char* accept;
  } cases[] = {
      {"Image file|*.png;*.jpg;*.gif;*.bmp", ".png,.jpg,.gif,.bmp"},
      {"PNG|*.png|GIF|*.gif", ".png,.gif"},
      {"Anything|*", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::web::accept_of_filter(c.filter), c.accept) << c.filter;
}

TEST(WebScreen, APageSaysWhyItCannotDrawOnTheScreen) {
  std::string why;
  EXPECT_EQ(platform::open_library(platform::screen_library_file(), &why), nullptr);
  EXPECT_EQ(why, "a web page cannot draw on the screen outside itself");
}
