// Drawing and PNG benchmarks: a picture rotated and scaled, a picture in
// perspective, and a saved frame next to libspng's default settings.
// Built with -DPICTAVINE_BENCH_DRAW=ON.

#include <benchmark/benchmark.h>
#include <spng.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_picture.h"
#include "render/image_io.h"
#include "render/painter.h"
#include "render/parallel.h"

namespace {

using render::Bitmap;

// Rotated 30 degrees and scaled to 0.9 about its centre, onto a target just
// big enough for it.
void BM_draw_rotated(benchmark::State& state) {
  const Bitmap& photo = bench::photo();
  render::Placement p;
  p.xorigin = photo.width() / 2.0, p.yorigin = photo.height() / 2.0;
  p.xscale = p.yscale = 0.9;
  p.angle = 30;
  const render::PixelBox box = render::placed_box(photo.width(), photo.height(), p);
  Bitmap target(box.right - box.left + 1, box.bottom - box.top + 1);
  p.x = -box.left, p.y = -box.top;
  for (auto _ : state) {
    render::draw_image(target, photo, photo.rect(), p);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_draw_rotated)->Name("draw_image/rotate30_scale0.9")->Unit(benchmark::kMillisecond);

// The perspective quad of the photo-sized target, scaled to the picture's size.
template <bool kFrame>
void BM_draw_quad(benchmark::State& state) {
  const Bitmap& image = kFrame ? bench::frame() : bench::photo();
  render::PointF corners[4];
  bench::quad_corners(corners, image.width(), image.height());
  Bitmap target(image.width(), image.height());
  for (auto _ : state) {
    render::draw_quad(target, image, image.rect(), corners, 1.0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_draw_quad<false>)->Name("draw_quad/perspective")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_draw_quad<true>)->Name("draw_quad/perspective_1024x720")->Unit(benchmark::kMillisecond);

// Saving a frame with the shipped encoder on one thread or (0) all cores.
template <bool kUi, int kThreads>
void BM_encode_png(benchmark::State& state) {
  const Bitmap& frame = kUi ? bench::ui_frame() : bench::frame();
  render::set_render_threads(kThreads);
  std::size_t size = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> png = render::encode_png(frame, frame.rect());
    size = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  render::set_render_threads(1);
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_encode_png<false, 1>)->Name("encode_png/1024x720")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_encode_png<false, 0>)->Name("encode_png/1024x720_all_threads")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_encode_png<true, 1>)->Name("encode_png/ui_1024x720")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_encode_png<true, 0>)->Name("encode_png/ui_1024x720_all_threads")->Unit(benchmark::kMillisecond);

// The reference: libspng with nothing set but the picture, handed over as the
// frame is read back (RGBA8), or (rgb) with the alpha channel dropped first.
template <bool rgb, bool kUi = false>
void BM_spng_default(benchmark::State& state) {
  const Bitmap& frame = kUi ? bench::ui_frame() : bench::frame();
  std::vector<std::uint8_t> rgba = frame.read_rgba(frame.rect());
  if (rgb) {
    std::size_t o = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      for (int c = 0; c < 3; ++c) rgba[o++] = rgba[i + c];
    rgba.resize(o);
  }
  std::size_t size = 0;
  for (auto _ : state) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(frame.width());
    ihdr.height = static_cast<std::uint32_t>(frame.height());
    ihdr.bit_depth = 8;
    ihdr.color_type = rgb ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx.get(), &ihdr);
    if (spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
      state.SkipWithError("libspng failed");
      break;
    }
    int err = 0;
    void* buf = spng_get_png_buffer(ctx.get(), &size, &err);
    benchmark::DoNotOptimize(buf);
    std::free(buf);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_spng_default<false>)->Name("spng_default/1024x720")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_spng_default<true>)->Name("spng_default_rgb/1024x720")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_spng_default<false, true>)->Name("spng_default/ui_1024x720")->Unit(benchmark::kMillisecond);

}  // namespace
