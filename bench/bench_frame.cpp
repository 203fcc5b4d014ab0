// Whole frames of the work room, the real program on the headless backend,
// each frame timed on its own (counters median_ms and worst_ms):
//   - both layers hold a 4000x3000 photo, the background blurred, the
//     foreground turned 30 degrees and dragged a pixel every frame, in the
//     room's 1024x720 frame or drawn onto a 1920x1080 surface;
//   - the same scene standing still, left as it was (reused) or redrawn;
//   - holding the blur key on the background: a new strength every second frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/rooms.h"
#include "bench_picture.h"
#include "core/app.h"
#include "layers/layer.h"
#include "platform/frame_fit.h"
#include "platform/headless/headless.h"
#include "platform/headless/screen_recorder.h"
#include "platform/keys.h"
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

  WorkRoom(const std::string& dir, int picture_width)
      : workdir(dir),
        system(0, {1280, 800}, workdir),
        app(platform::Services{&window, &dialogs, &system, platform::headless::recording_screen_library()},
            workdir) {
    app::register_program(app);
    app.engine.start("startroom");
    for (int i = 0; i < 30 && app.engine.room() != "alpharm1"; ++i) app.engine.run_frame();
    back = app.engine.find_as<layers::Layer>("base_picture");
    fore = app.engine.find_as<layers::Layer>("picture1");
    // Shared pixels, in place, as an import does.
    const auto pixels = picture_width == bench::kPhotoWidth
                            ? std::make_shared<const render::Bitmap>(bench::photo())
                            : std::make_shared<const render::Bitmap>(
                                  bench::photo_sized(picture_width, picture_width * 3 / 4));
    *back->display_picture = render::Picture(pixels, 1, pixels->width() / 2.0, pixels->height() / 2.0);
    *fore->display_picture = render::Picture(pixels, 1, pixels->width() / 2.0, pixels->height() / 2.0);
    back->x = 512, back->y = 360;
    fore->x = 512, fore->y = 360;
    fore->angle = 30;
    app.st.bluron = 1;
  }
  void settle() {
    for (int i = 0; i < 3; ++i) app.engine.run_frame();  // filters run, the list settles
  }
};

std::unique_ptr<WorkRoom> make_room(int picture_width = bench::kPhotoWidth) {
  const auto dir = std::filesystem::temp_directory_path() / "pictavine-bench-frame";
  std::filesystem::create_directories(dir);
  return std::make_unique<WorkRoom>(dir.string(), picture_width);
}

// Times every frame; reports the median, the 95th percentile and the worst as counters.
class FrameTimes {
 public:
  void add(double ms) { m_ms.push_back(ms); }
  void report(benchmark::State& state) {
    if (m_ms.empty()) return;
    std::vector<double> v = m_ms;
    std::sort(v.begin(), v.end());
    state.counters["median_ms"] = v[v.size() / 2];
    state.counters["p95_ms"] = v[(v.size() - 1) * 95 / 100];
    state.counters["worst_ms"] = v.back();
  }

 private:
  std::vector<double> m_ms;
};

double run_timed_frame(WorkRoom& room) {
  const auto t0 = std::chrono::steady_clock::now();
  room.app.engine.run_frame();
  benchmark::DoNotOptimize(room.app.engine.renderer().screen().data());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

enum Motion { kStill = 0, kDragged = 1, kRedrawn = 2 };

// Arguments: motion, threads (0: all cores), the window's height (720, 1080
// or 2160: a 1024x720, 1920x1080 or 3840x2160 window, the frame drawn as
// large as it shows there, keeping its shape) and the pictures' width (3:4).
void BM_frame(benchmark::State& state) {
  const auto motion = static_cast<Motion>(state.range(0));
  render::set_render_threads(static_cast<int>(state.range(1)));
  std::unique_ptr<WorkRoom> room = make_room(static_cast<int>(state.range(3)));
  const int height = static_cast<int>(state.range(2));
  const platform::Size window = height == 720    ? platform::Size{core::kRoomWidth, core::kRoomHeight}
                                : height == 1080 ? platform::Size{1920, 1080}
                                                 : platform::Size{3840, 2160};
  const platform::Area area = platform::frame_area({core::kRoomWidth, core::kRoomHeight}, window);
  room->app.engine.set_surface_size({area.w, area.h});
  if (motion == kRedrawn) room->app.engine.renderer().set_frame_reuse(false);
  room->settle();
  double step = 1;
  std::int64_t reused = 0;
  FrameTimes times;
  for (auto _ : state) {
    if (motion == kDragged) {
      // To and fro, so the picture stays on screen however long this runs.
      if (room->fore->x > 600 || room->fore->x < 420) step = -step;
      room->fore->x += step;
    }
    times.add(run_timed_frame(*room));
    reused += room->app.engine.renderer().frame_reused();
  }
  times.report(state);
  state.counters["surface_w"] = area.w;
  state.counters["reused"] =
      benchmark::Counter(static_cast<double>(reused), benchmark::Counter::kAvgIterations);
  state.counters["kept"] =
      benchmark::Counter(static_cast<double>(room->app.engine.renderer().kept_layer_draws()),
                         benchmark::Counter::kAvgIterations);
  render::set_render_threads(1);
}
BENCHMARK(BM_frame)
    ->Name("frame")
    ->ArgNames({"motion", "threads", "window", "picture"})
    ->Args({kStill, 1, 720, 4000})
    ->Args({kRedrawn, 1, 720, 4000})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
// The dragged frame against the window's size, on one core and on all, and
// against the pictures' size; a fixed number of frames, for the percentiles.
BENCHMARK(BM_frame)
    ->Name("frame")
    ->ArgNames({"motion", "threads", "window", "picture"})
    ->ArgsProduct({{kDragged}, {1, 0}, {720, 1080, 2160}, {4000}})
    ->ArgsProduct({{kDragged}, {1, 0}, {720}, {1000, 2000, 8000}})
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond);

// Holding the blur key (Up: stronger) on the background, from the lightest
// blur to the strongest and back: every second frame blurs anew.
void BM_blur_key(benchmark::State& state) {
  render::set_render_threads(static_cast<int>(state.range(0)));
  std::unique_ptr<WorkRoom> room = make_room();
  room->app.st.effect = 1;  // the blur item
  room->app.st.bfaoo = 1;   // the background is edited
  room->fore->visible = false;
  room->settle();
  int key = keys::kUp;
  auto press = [&](int code, bool down) {
    platform::InputEvent e;
    e.kind = down ? platform::InputEvent::Kind::KeyDown : platform::InputEvent::Kind::KeyUp;
    e.code = code;
    room->app.engine.input().queue(e);
  };
  press(key, true);
  FrameTimes times;
  for (auto _ : state) {
    if ((key == keys::kUp && room->back->vBlur <= 100) || (key == keys::kDown && room->back->vBlur >= 1000)) {
      press(key, false);
      key = key == keys::kUp ? keys::kDown : keys::kUp;
      press(key, true);
    }
    times.add(run_timed_frame(*room));
  }
  times.report(state);
  state.counters["blur_runs"] = static_cast<double>(room->app.shaders.blurer.runs());
  render::set_render_threads(1);
}
BENCHMARK(BM_blur_key)
    ->Name("blur_key")
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(0)
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond);

}  // namespace
