// One whole frame of the work room, the real program on the headless backend:
// both layers hold 1024x720 pictures, the background blurred, the foreground
// hue-shifted, rotated 30 degrees and at scale 1.3. Built with -DPICTAVINE_BENCH_DRAW=ON.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/rooms.h"
#include "bench_picture.h"
#include "core/app.h"
#include "layers/layer.h"
#include "platform/headless/headless.h"
#include "render/parallel.h"

namespace {

struct WorkRoom {
  std::string workdir;
  platform::headless::HeadlessWindow window{{core::kRoomWidth, core::kRoomHeight}};
  platform::headless::SimSystem system;
  platform::headless::ScriptedDialogs dialogs{system};
  core::App app;
  layers::Layer* back = nullptr;
  layers::Layer* fore = nullptr;

  explicit WorkRoom(const std::string& dir)
      : workdir(dir),
        system(0, {1280, 800}, workdir),
        app(platform::Services{&window, &dialogs, &system}, workdir) {
    app::register_program(app);
    app.engine.start("startroom");
    for (int i = 0; i < 30 && app.engine.room() != "alpharm1"; ++i) app.engine.run_frame();
    back = app.engine.find_as<layers::Layer>("base_picture");
    fore = app.engine.find_as<layers::Layer>("picture1");
    const render::Bitmap& frame = bench::frame();
    // In place, as an import does.
    *back->display_picture = render::Picture(frame, 1, frame.width() / 2.0, frame.height() / 2.0);
    *fore->display_picture = render::Picture(frame, 1, frame.width() / 2.0, frame.height() / 2.0);
    back->x = 512, back->y = 360;
    fore->x = 512, fore->y = 360;
    fore->angle = 30;
    fore->xscale = fore->yscale = 1.3;
    app.st.holdp2sx = app.st.holdp2sy = 1.3;
    app.st.bluron = 1;
    app.st.cansat2 = 1;
    app.st.sat2 = 1.0 / 3;
    for (int i = 0; i < 3; ++i) app.engine.run_frame();  // filters run, the list settles
  }
};

std::unique_ptr<WorkRoom> make_room() {
  const auto dir = std::filesystem::temp_directory_path() / "pictavine-bench-frame";
  std::filesystem::create_directories(dir);
  return std::make_unique<WorkRoom>(dir.string());
}

// Arguments: dragged (the foreground moves 1 px a frame) and threads (0: all cores).
void BM_frame(benchmark::State& state) {
  const bool dragged = state.range(0) != 0;
  render::set_render_threads(static_cast<int>(state.range(1)));
  std::unique_ptr<WorkRoom> room = make_room();
  double step = 1;
  std::int64_t reused = 0;
  for (auto _ : state) {
    if (dragged) {
      // To and fro, so the picture stays on screen however long this runs.
      if (room->fore->x > 600 || room->fore->x < 420) step = -step;
      room->fore->x += step;
    }
    room->app.engine.run_frame();
    reused += room->app.engine.renderer().frame_reused();
    benchmark::DoNotOptimize(room->app.engine.renderer().screen().data());
  }
  state.counters["reused"] =
      benchmark::Counter(static_cast<double>(reused), benchmark::Counter::kAvgIterations);
  state.counters["filter_runs"] =
      static_cast<double>(room->app.shaders.blurer.runs() + room->app.shaders.sh_hue.runs());
  render::set_render_threads(1);
}
BENCHMARK(BM_frame)
    ->Name("frame")
    ->ArgNames({"dragged", "threads"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
