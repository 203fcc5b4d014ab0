// The screen-drawing library on its own, loaded by file name as the program
// loads it, on an X server of the test's own (on Windows, the desktop there
// is): every one of its thirteen operations once, with what they drew read
// back from the screen.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/library.h"
#include "platform/screen/screen_draw.h"
#include "test_app.h"

#ifdef _WIN32
#include <windows.h>

#include <optional>
#include <string>

namespace {

// The whole primary screen, as straight R, G, B bytes, read the way the
// library reads a pixel: through the desktop's device context.
struct Screen {
  int w = 0, h = 0;
  std::string rgb;
  render::Rgba at(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
    return {static_cast<std::uint8_t>(rgb[i]), static_cast<std::uint8_t>(rgb[i + 1]),
            static_cast<std::uint8_t>(rgb[i + 2]), 255};
  }
};

std::optional<Screen> screenshot() {
  Screen s;
  s.w = GetSystemMetrics(SM_CXSCREEN), s.h = GetSystemMetrics(SM_CYSCREEN);
  if (s.w <= 0 || s.h <= 0) return std::nullopt;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(bi.bmiHeader), s.w, -s.h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = dib && SelectObject(mem, dib) && BitBlt(mem, 0, 0, s.w, s.h, screen, 0, 0, SRCCOPY | CAPTUREBLT);
  GdiFlush();
  if (ok) {
    const auto* p = static_cast<const std::uint32_t*>(bits);
    s.rgb.resize(static_cast<std::size_t>(s.w) * s.h * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(s.w) * s.h; ++i) {
      s.rgb[3 * i] = static_cast<char>(p[i] >> 16);
      s.rgb[3 * i + 1] = static_cast<char>(p[i] >> 8);
      s.rgb[3 * i + 2] = static_cast<char>(p[i]);
    }
  }
  if (dib) DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  if (!ok) return std::nullopt;
  return s;
}

// Under Wine the desktop is an X display's; without one there is no screen to read.
bool wine_without_display() {
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine && GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0;
}

}  // namespace
#else
#include <sys/stat.h>

#include "xvfb_harness.h"

using namespace xvfb_harness;
#endif

namespace {

// A w x h 24-bit BMP file of one colour (0xBBGGRR).
void write_bmp(const std::string& path, int w, int h, std::uint32_t colour) {
  const int stride = (w * 3 + 3) / 4 * 4;
  const std::uint32_t size = 54 + static_cast<std::uint32_t>(stride * h);
  unsigned char head[54] = {'B', 'M'};
  auto put = [&](int at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) head[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, static_cast<std::uint32_t>(w), 4);
  put(22, static_cast<std::uint32_t>(h), 4), put(26, 1, 2), put(28, 24, 2);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<char*>(head), 54);
  std::string row(static_cast<std::size_t>(stride), '\0');
  for (int x = 0; x < w; ++x) {
    row[3 * x] = static_cast<char>(colour >> 16);  // blue, green, red
    row[3 * x + 1] = static_cast<char>(colour >> 8);
    row[3 * x + 2] = static_cast<char>(colour);
  }
  for (int y = 0; y < h; ++y) out.write(row.data(), stride);
}

render::Rgba rgb(std::uint32_t bgr) {
  return {static_cast<std::uint8_t>(bgr), static_cast<std::uint8_t>(bgr >> 8),
          static_cast<std::uint8_t>(bgr >> 16), 255};
}

}  // namespace

#if defined(PICTAVINE_SCREEN_LIBRARY) && !defined(_WIN32)
// Until pvscreen_init() has connected, every operation that draws or reads
// answers "nothing" (0, or -1 for a colour) and the pen's settings are kept:
// one rule for all thirteen, whatever the system. (It comes first: in a run of
// every test in one process, a library another test started would be ready.)
TEST(ScreenLibrary, NothingIsDrawnUntilInitConnects) {
  ScopedEnv no_display("DISPLAY", ":9999");  // no server answers there
  ScopedEnv no_wayland("WAYLAND_DISPLAY", "");
  std::string why;
  auto lib = platform::open_library(PICTAVINE_SCREEN_LIBRARY, &why);
  ASSERT_TRUE(lib) << why;
  auto op = [&](const char* name) { return lib->symbol(name); };
  const std::string dir = testing_app::temp_folder("screenlib-off");
  write_bmp(dir + "/tile.bmp", 2, 2, 0x336699);
  auto draw_everything = [&] {
    std::vector<double> said = {
        reinterpret_cast<double (*)(double, double, double)>(op("pvscreen_draw_pixel"))(1, 1, 255),
        reinterpret_cast<double (*)(double, double)>(op("pvscreen_get_pixel"))(1, 1),
        reinterpret_cast<double (*)(double, double, const char*, double)>(op("pvscreen_draw_text"))(1, 1, "a",
                                                                                                    0),
        reinterpret_cast<double (*)(double, double, double, double)>(op("pvscreen_draw_rect"))(1, 1, 5, 5),
        reinterpret_cast<double (*)(double, double, double, double)>(op("pvscreen_draw_ellipse"))(1, 1, 5, 5),
        reinterpret_cast<double (*)(double, double, double, double)>(op("pvscreen_draw_line"))(1, 1, 5, 5),
        reinterpret_cast<double (*)(const char*)>(op("pvscreen_load_bitmap"))((dir + "/tile.bmp").c_str()),
        reinterpret_cast<double (*)(double, double, double)>(op("pvscreen_draw_bitmap"))(1, 0, 0),
        reinterpret_cast<double (*)()>(op("pvscreen_clear"))(),
    };
    return said;
  };
  const std::vector<double> nothing = {0, -1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(draw_everything(), nothing) << "before any init";
  EXPECT_EQ(reinterpret_cast<double (*)(double, double)>(op("pvscreen_set_pen"))(3, 255), 1);
  EXPECT_EQ(reinterpret_cast<double (*)(double)>(op("pvscreen_set_brush"))(255), 1);
  EXPECT_EQ(reinterpret_cast<double (*)(double)>(op("pvscreen_set_back_transparent"))(0), 1);
  EXPECT_EQ(reinterpret_cast<double (*)()>(op("pvscreen_init"))(), PVSCREEN_NO_DISPLAY);
  EXPECT_EQ(draw_everything(), nothing) << "after an init that found no display";
  std::filesystem::remove_all(dir);
}
#endif

TEST(ScreenLibrary, EveryOperationOnceOnARealScreen) {
#ifndef PICTAVINE_SCREEN_LIBRARY
  GTEST_SKIP() << "no screen-drawing library is built here";
#else
#ifdef _WIN32
  // scripts/wine_window_test.sh runs this under Wine with an X display.
  if (wine_without_display()) GTEST_SKIP() << "Wine has no display here";
#else
  for (const char* tool : {"Xvfb", "import"})
    if (!in_path(tool)) GTEST_SKIP() << tool << " is not installed";
  Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  ScopedEnv display("DISPLAY", server.display());
  ScopedEnv no_wayland("WAYLAND_DISPLAY", "");
#endif
  const auto before = screenshot();
  ASSERT_TRUE(before);

  std::string why;
  auto lib = platform::open_library(PICTAVINE_SCREEN_LIBRARY, &why);
  ASSERT_TRUE(lib) << why;
  auto bind = [&](const char* name) {
    auto f = lib->symbol(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
  };
  using N0 = double (*)();
  using N1 = double (*)(double);
  using N2 = double (*)(double, double);
  using N3 = double (*)(double, double, double);
  using N4 = double (*)(double, double, double, double);
  using Text = double (*)(double, double, const char*, double);
  using File = double (*)(const char*);
  auto init = reinterpret_cast<N0>(bind("pvscreen_init"));
  auto draw_pixel = reinterpret_cast<N3>(bind("pvscreen_draw_pixel"));
  auto get_pixel = reinterpret_cast<N2>(bind("pvscreen_get_pixel"));
  auto set_back_transparent = reinterpret_cast<N1>(bind("pvscreen_set_back_transparent"));
  auto draw_text = reinterpret_cast<Text>(bind("pvscreen_draw_text"));
  auto set_pen = reinterpret_cast<N2>(bind("pvscreen_set_pen"));
  auto set_brush = reinterpret_cast<N1>(bind("pvscreen_set_brush"));
  auto draw_rect = reinterpret_cast<N4>(bind("pvscreen_draw_rect"));
  auto draw_ellipse = reinterpret_cast<N4>(bind("pvscreen_draw_ellipse"));
  auto draw_line = reinterpret_cast<N4>(bind("pvscreen_draw_line"));
  auto load_bitmap = reinterpret_cast<File>(bind("pvscreen_load_bitmap"));
  auto draw_bitmap = reinterpret_cast<N3>(bind("pvscreen_draw_bitmap"));
  auto clear = reinterpret_cast<N0>(bind("pvscreen_clear"));
  ASSERT_FALSE(::testing::Test::HasFailure());

  ASSERT_EQ(init(), PVSCREEN_READY);
  EXPECT_EQ(draw_pixel(10, 10, 0x0000FF), 1);
  EXPECT_EQ(get_pixel(10, 10), 0x0000FF);  // red, read back from the screen
  EXPECT_EQ(set_back_transparent(0), 1);
  EXPECT_EQ(set_brush(0x00FF00), 1);
  EXPECT_EQ(draw_text(100, 100, "Pictavine", 0xFFFFFF), 1);
  EXPECT_EQ(set_pen(9, 0xFF0000), 1);
  EXPECT_EQ(draw_rect(300, 300, 340, 320), 1);
  EXPECT_EQ(draw_ellipse(400, 300, 460, 340), 1);
  EXPECT_EQ(draw_line(20, 500, 600, 500), 1);
  const std::string dir = testing_app::temp_folder("screenlib");
  write_bmp(dir + "/tile.bmp", 4, 3, 0x336699);
  EXPECT_EQ(load_bitmap((dir + "/tile.bmp").c_str()), 1);
  EXPECT_EQ(load_bitmap((dir + "/none.bmp").c_str()), 0);
  // Only regular files are read, and anything else is refused at once: a
  // folder, an endless device, a pipe no one writes to.
  EXPECT_EQ(load_bitmap(dir.c_str()), 0);
#ifndef _WIN32
  EXPECT_EQ(load_bitmap("/dev/zero"), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  EXPECT_EQ(load_bitmap((dir + "/fifo").c_str()), 0);
#endif
  EXPECT_EQ(draw_bitmap(1, 700, 700), 1);
  EXPECT_EQ(draw_bitmap(2, 700, 700), 0);  // never loaded
  // What each drew, read back (get_pixel waits for the drawings before it).
  EXPECT_EQ(get_pixel(300, 500), 0xFF0000);  // the line, 9 wide with square ends
  EXPECT_EQ(get_pixel(300, 504), 0xFF0000);
  EXPECT_EQ(get_pixel(16, 500), 0xFF0000);
  EXPECT_EQ(get_pixel(320, 310), 0x00FF00);  // the rectangle, filled with the brush
  EXPECT_EQ(get_pixel(300, 310), 0xFF0000);  // its outline
  EXPECT_EQ(get_pixel(430, 320), 0x00FF00);  // the ellipse
  EXPECT_EQ(get_pixel(701, 702), 0x336699);  // the bitmap
  EXPECT_EQ(get_pixel(-1, 5), -1);

  // The screenshot shows them too, and nothing else changed.
  auto drawn = screenshot();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->at(300, 500), rgb(0xFF0000));
  EXPECT_EQ(drawn->at(300, 494), before->at(300, 494));  // beyond the pen's width
  EXPECT_EQ(drawn->at(10, 10), rgb(0x0000FF));
  int text_box = 0;
  for (int y = 100; y < 110; ++y)
    for (int x = 100; x < 150; ++x)
      text_box += drawn->at(x, y) == rgb(0x00FF00) || drawn->at(x, y) == rgb(0xFFFFFF);
  EXPECT_EQ(text_box, 500);  // the text on its brush-coloured box
  EXPECT_EQ(drawn->at(900, 900), before->at(900, 900));

  // Clearing gives back the very screen there was.
  EXPECT_EQ(clear(), 1);
  EXPECT_EQ(get_pixel(10, 10), render::colour_from_rgba(before->at(10, 10)));
  auto after = screenshot();
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->rgb == before->rgb);
  std::filesystem::remove_all(dir);
#endif
}
