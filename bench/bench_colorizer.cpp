// The colorizer: recolouring the 4000x3000 photo (against memcpy of the same
// bytes), whole frames of the work room with a 1920x1080 picture colourised
// (against the 60 fps budget), and its save of a 1920x1080 rectangle (against
// libspng's defaults on the same pixels). Single-threaded.

#include <benchmark/benchmark.h>
#include <spng.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/rooms.h"
#include "bench_picture.h"
#include "core/app.h"
#include "layers/layer.h"
#include "platform/headless/headless.h"
#include "platform/headless/screen_recorder.h"
#include "platform/picture_files.h"
#include "render/filters/whole_picture.h"
#include "render/image_io.h"
#include "render/parallel.h"
#include "render/renderer.h"
#include "tools/colbnw.h"

namespace {

using render::Bitmap;

constexpr int kWide = 1920, kHigh = 1080;

// A folder in memory when there is one, so a file write costs what a page copy costs.
std::filesystem::path scratch(const std::string& name) {
  std::filesystem::path parent = std::filesystem::temp_directory_path();
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) parent = "/dev/shm";
  const auto dir = parent / name;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

// The photo's first 1920x1080 pixels.
const Bitmap& wide_picture() {
  static const Bitmap b = bench::photo().copy_rect({0, 0, kWide, kHigh});
  return b;
}

// Arguments: translucent (every alpha byte halved, so no pixel is opaque).
template <bool translucent>
void BM_colorize(benchmark::State& state) {
  const Bitmap& photo = bench::photo();
  // The photo is opaque, so its words are its straight B, G, R, A bytes.
  std::vector<std::uint8_t> bytes(
      reinterpret_cast<const std::uint8_t*>(photo.data()),
      reinterpret_cast<const std::uint8_t*>(photo.data() + photo.width() * photo.height()));
  if (translucent)
    for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 128;
  Bitmap out(photo.width(), photo.height());
  int palette = 1;
  for (auto _ : state) {
    render::filters::whole_picture(out, bytes.data(), photo.width(), photo.height(), palette, 120);
    palette = palette % 6 + 1;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_colorize<false>)->Name("colorize/4000x3000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_colorize<true>)->Name("colorize/4000x3000_translucent")->Unit(benchmark::kMillisecond);

// The work room with the background colourised: a 1920x1080 picture, switched on as the menu does.
struct ColourRoom {
  std::string workdir;
  platform::headless::HeadlessWindow window{{core::kRoomWidth, core::kRoomHeight}};
  platform::headless::SimSystem system;
  platform::headless::ScriptedDialogs dialogs{system};
  core::App app;
  tools::colbnw* colorizer = nullptr;

  ColourRoom()
      : workdir(scratch("pictavine-bench-colorizer").string()),
        system(0, {1280, 800}, workdir),
        app(platform::Services{&window, &dialogs, &system, platform::headless::recording_screen_library()},
            workdir) {
    app::register_program(app);
    app.engine.start("startroom");
    for (int i = 0; i < 30 && app.engine.room() != "alpharm1"; ++i) app.engine.run_frame();
    auto* back = app.engine.find_as<layers::Layer>("base_picture");
    back->sprite = std::make_shared<render::Picture>(wide_picture(), 1, 0, 0);
    app.st.effect = 8;
    app.st.bfaoo = 1;
    app.st.graytocol1 = 1;
    app.st.lock2 = 1;
    colorizer = app.engine.create_as<tools::colbnw>("colbnw", 0, 0);
    for (int i = 0; i < 3; ++i) app.engine.run_frame();
  }
};

// A frame with nothing changed, or (stepped) one right after a palette step as the Up key makes it.
template <bool stepped>
void BM_colorizer_frame(benchmark::State& state) {
  ColourRoom room;
  core::AppState& st = room.app.st;
  std::int64_t reused = 0;
  for (auto _ : state) {
    if (stepped) {
      st.palrgb = static_cast<int>(st.palrgb + 1) % 6;
      room.colorizer->wkg = 1;
      room.colorizer->donz = 0;
      st.cent = 0;
    }
    room.app.engine.run_frame();
    reused += room.app.engine.renderer().frame_reused();
    benchmark::DoNotOptimize(room.app.engine.renderer().screen().data());
  }
  state.counters["reused"] =
      benchmark::Counter(static_cast<double>(reused), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_colorizer_frame<false>)->Name("colorizer_frame/unchanged")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_colorizer_frame<true>)->Name("colorizer_frame/step_1920x1080")->Unit(benchmark::kMillisecond);

// A drawing surface that holds the picture at (0, 34), as the colorizer shows it.
render::Renderer& shown_surface() {
  static render::Renderer r = [] {
    render::Renderer s(kWide, kHigh + 34);
    s.writable_screen().fill(0xE4E4E4);
    render::draw_image(s.writable_screen(), wide_picture(), wide_picture().rect(), render::Placement{0, 34});
    return s;
  }();
  return r;
}

// The colorizer's save: the capture of the rectangle and its PNG file, written whole.
void BM_colorizer_save(benchmark::State& state) {
  const render::Renderer& screen = shown_surface();
  const std::string path = (scratch("pictavine-bench-colorizer") / "Colorized_A1.png").string();
  for (auto _ : state) {
    const Bitmap shot = screen.capture({0, 34, kWide, kHigh});
    if (!platform::write_png_file(path, shot, shot.rect())) {
      state.SkipWithError("the PNG file could not be written");
      break;
    }
  }
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path, ec));
}
BENCHMARK(BM_colorizer_save)->Name("colorizer_save/1920x1080")->Unit(benchmark::kMillisecond);

// The reference: libspng with nothing set but the picture, the same pixels as RGBA8.
void BM_spng_wide(benchmark::State& state) {
  const std::vector<std::uint8_t> rgba =
      shown_surface().capture({0, 34, kWide, kHigh}).read_rgba({0, 0, kWide, kHigh});
  std::size_t size = 0;
  for (auto _ : state) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = kWide;
    ihdr.height = kHigh;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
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
BENCHMARK(BM_spng_wide)->Name("spng_default/1920x1080")->Unit(benchmark::kMillisecond);

}  // namespace
