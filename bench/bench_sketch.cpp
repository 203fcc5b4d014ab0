// One sketch line committed on a 1920x1080 canvas, the real program on the
// headless backend: the canvas file read back and drawn, the line drawing
// read back, both render targets built, both PNG files encoded. The time is
// the commit's frame; the files are written off it, and the frame that takes
// their outcome, two frames on as in a window at 60 frames a second, waits
// for what is left of their writes (counter next_frame_wait_ms, the median). The
// background is a photo-like 1920x1080 picture, the foreground a 1024x720
// frame over it, so the canvas file is a photo's worth of PNG. The lines run
// corner to corner of a large part of the canvas; a second row commits the
// short strokes a user mostly draws, each somewhere else on the canvas.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/rooms.h"
#include "bench_picture.h"
#include "core/app.h"
#include "layers/layer.h"
#include "platform/headless/headless.h"
#include "platform/headless/screen_recorder.h"
#include "render/parallel.h"
#include "tools/drawingsheet.h"

namespace {

constexpr int kCanvasWidth = 1920, kCanvasHeight = 1080;

struct SketchRoom {
  std::string workdir;
  platform::headless::HeadlessWindow window{{core::kRoomWidth, core::kRoomHeight}};
  platform::headless::SimSystem system;
  platform::headless::ScriptedDialogs dialogs{system};
  core::App app;
  tools::drawingsheet* sheet = nullptr;

  explicit SketchRoom(const std::string& dir)
      : workdir(dir),
        system(0, {1280, 800}, workdir),
        app(platform::Services{&window, &dialogs, &system, platform::headless::recording_screen_library()},
            workdir) {
    app::register_program(app);
    app.engine.start("startroom");
    for (int i = 0; i < 30 && app.engine.room() != "alpharm1"; ++i) app.engine.run_frame();
    auto* back = app.engine.find_as<layers::Layer>("base_picture");
    auto* fore = app.engine.find_as<layers::Layer>("picture1");
    *back->display_picture =
        render::Picture(bench::photo().copy_rect({0, 0, kCanvasWidth, kCanvasHeight}), 1);
    *fore->display_picture = render::Picture(bench::frame(), 1);
    back->x = 0, back->y = 0;
    fore->x = 400, fore->y = 200;
    app.st.effect = 7, app.st.saveorload = 4, app.st.savechoice = 5, app.st.curse = 2;
    app.engine.create("curser_obj", 0, 0);
    sheet = app.engine.create_as<tools::drawingsheet>("drawingsheet", 0, 0);
    commit(0);  // the first line builds the canvas from the layers; the rest read it back
  }
  void commit(int k) { line(100 + k % 1000, 100, 1800, 900 - k % 700); }
  // A stroke of some 40 pixels, placed anew each time.
  void stroke(int k) {
    const int x = 100 + k * 397 % 1700, y = 100 + k * 211 % 900;
    line(x, y, x + 35, y + 20);
  }
  void line(double x0, double y0, double x1, double y1) {
    app.st.startpenx = x0, app.st.startpeny = y0;
    app.st.endpenx = x1, app.st.endpeny = y1;
    app.st.wideload = 5;
    app.st.penset = 1, app.st.lineset = 1, app.st.lock = 1;
    sheet->on_timer(tools::drawingsheet::kCommitTimer);
  }
  void written() { sheet->on_timer(tools::drawingsheet::kWrittenTimer); }
};

enum class Lines { Long, Short };

void run_commits(benchmark::State& state, Lines lines) {
  render::set_render_threads(static_cast<int>(state.range(0)));
  const auto dir = std::filesystem::temp_directory_path() / "pictavine-bench-sketch";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    SketchRoom room(dir.string());
    room.written();
    using Clock = std::chrono::steady_clock;
    constexpr auto kFrame = std::chrono::microseconds(16667);
    std::vector<double> waits;
    int k = 1;
    for (auto _ : state) {
      const auto t0 = Clock::now();
      lines == Lines::Long ? room.commit(k++) : room.stroke(k++);
      const auto t1 = Clock::now();
      state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
      // A late frame is followed at once by the next, which then waits for
      // the display's next frame as every frame does.
      std::this_thread::sleep_until(std::max(t0 + tools::drawingsheet::kWrittenFrames * kFrame,
                                             t1 + (tools::drawingsheet::kWrittenFrames - 1) * kFrame));
      const auto t2 = Clock::now();
      room.written();
      waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t2).count());
    }
    if (room.app.st.lock != 0 || room.app.st.penset != 0) state.SkipWithError("a commit did not finish");
    if (!waits.empty()) {
      std::sort(waits.begin(), waits.end());
      state.counters["next_frame_wait_ms"] = waits[waits.size() / 2];
    }
    state.counters["canvas_bytes"] = static_cast<double>(std::filesystem::file_size(dir / "bkg.png"));
  }
  std::filesystem::remove_all(dir);
  render::set_render_threads(1);
}

void BM_sketch_commit(benchmark::State& state) { run_commits(state, Lines::Long); }
void BM_sketch_stroke(benchmark::State& state) { run_commits(state, Lines::Short); }

BENCHMARK(BM_sketch_commit)
    ->Name("sketch_commit_1920x1080")
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sketch_stroke)
    ->Name("sketch_stroke_1920x1080")
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
