// Drawing and PNG benchmarks: a picture rotated and scaled, a picture in
// perspective, and a saved frame. Built with -DPICTAVINE_BENCH_DRAW=ON.

#include <benchmark/benchmark.h>

#include "bench_picture.h"
#include "render/image_io.h"
#include "render/painter.h"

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

void BM_draw_quad(benchmark::State& state) {
  const Bitmap& photo = bench::photo();
  render::PointF corners[4];
  bench::quad_corners(corners);
  Bitmap target(photo.width(), photo.height());
  for (auto _ : state) {
    render::draw_quad(target, photo, photo.rect(), corners, 1.0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_draw_quad)->Name("draw_quad/perspective")->Unit(benchmark::kMillisecond);

void BM_encode_png(benchmark::State& state) {
  const Bitmap& frame = bench::frame();
  for (auto _ : state) {
    std::vector<std::uint8_t> png = render::encode_png(frame, frame.rect());
    benchmark::DoNotOptimize(png.data());
  }
}
BENCHMARK(BM_encode_png)->Name("encode_png/1024x720")->Unit(benchmark::kMillisecond);

}  // namespace
