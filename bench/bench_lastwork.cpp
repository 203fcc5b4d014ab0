// The record of the last work, the real program on the headless backend with
// two pictures loaded from files, the background's top edge stretched with a
// baker and the foreground blurred and turned:
//   - lastwork/record_text: the record's text made from the work;
//   - lastwork/on_the_frame: what a step costs the frame, the text made and
//     handed to the writer's thread;
//   - lastwork/atomic_write: that thread's write, the file flushed to the disk
//     and renamed into place (the program's atomic write), off the frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/rooms.h"
#include "bench_picture.h"
#include "core/app.h"
#include "history/work.h"
#include "layers/layer.h"
#include "loading/picture_opener.h"
#include "platform/atomic_file.h"
#include "platform/headless/headless.h"
#include "platform/headless/screen_recorder.h"
#include "platform/picture_files.h"
#include "recover/record.h"
#include "recover/record_writer.h"

namespace {

struct WorkWithPictures {
  std::string workdir;
  platform::headless::HeadlessWindow window{{core::kRoomWidth, core::kRoomHeight}};
  platform::headless::SimSystem system;
  platform::headless::ScriptedDialogs dialogs{system};
  core::App app;
  history::Work work;
  recover::View view{effect::kStretch, 2, 0, 0};

  explicit WorkWithPictures(const std::string& dir)
      : workdir(dir),
        system(0, {1280, 800}, workdir),
        app(platform::Services{&window, &dialogs, &system, platform::headless::recording_screen_library()},
            workdir) {
    app::register_program(app);
    app.engine.start("startroom");
    for (int i = 0; i < 30 && app.engine.room() != "alpharm1"; ++i) app.engine.run_frame();
    const render::Bitmap frame = bench::frame();
    for (const char* name : {"back.png", "fore.png"})
      platform::write_png_file(workdir + "/" + name, frame, frame.rect());
    loading::open_picture(app, true, workdir + "/back.png", nullptr);
    loading::open_picture(app, false, workdir + "/fore.png", nullptr);
    auto& st = app.st;
    st.bluron2 = 1, st.canblur2 = 1;
    app.engine.find("picture1")->angle = 30;
    st.effect = effect::kStretch, st.canstretch = 1, st.stretchy = stretch::kTop, st.ytscl = 0.8;
    st.bfaoo = 1;
    app.engine.create("splitrap", 0, 0);
    app.engine.run_frame();
    work = history::capture(app);
  }
};

std::filesystem::path bench_folder() {
  const auto dir = std::filesystem::temp_directory_path() / "pictavine-bench-lastwork";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void BM_record_text(benchmark::State& state) {
  const auto dir = bench_folder();
  {
    WorkWithPictures w(dir.string());
    std::size_t bytes = 0;
    for (auto _ : state) {
      std::string text = recover::record_text(w.work, w.view);
      bytes = text.size();
      benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_record_text)->Name("lastwork/record_text")->Unit(benchmark::kMillisecond);

void BM_on_the_frame(benchmark::State& state) {
  const auto dir = bench_folder();
  {
    WorkWithPictures w(dir.string());
    recover::RecordWriter writer((dir / "lastwork.txt").string());
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      writer.write(recover::record_text(w.work, w.view));
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    writer.wait();
    state.counters["written"] = writer.written();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_on_the_frame)->Name("lastwork/on_the_frame")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_atomic_write(benchmark::State& state) {
  const auto dir = bench_folder();
  {
    WorkWithPictures w(dir.string());
    const std::string text = recover::record_text(w.work, w.view);
    const std::string path = (dir / "lastwork.txt").string();
    for (auto _ : state)
      if (!platform::write_file_atomically(path, text.data(), text.size()))
        state.SkipWithError("the record was not written");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_atomic_write)->Name("lastwork/atomic_write")->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
