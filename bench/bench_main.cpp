// Filter benchmarks on a 4000x3000 photo-like picture, single-threaded unless
// a name says otherwise. Every time is also printed as a ratio to memcpy of the
// same bytes measured in the same run, so results compare across machines.
//
//   pictavine_bench [benchmark flags]
//   pictavine_bench --write-photo=FILE    raw RGBA bytes of the photo, then exit
//   pictavine_bench --write-quad-map=FILE source coordinates of the quad, then exit
//   pictavine_bench --write-frame-quad-map=FILE  the same for a 1024x720 target

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "bench_picture.h"
#include "platform/processors.h"
#include "render/filters/blur.h"
#include "render/filters/greyscale.h"
#include "render/filters/hue.h"
#include "render/parallel.h"

namespace {

using render::Bitmap;

void BM_memcpy(benchmark::State& state) {
  const Bitmap& in = bench::photo();
  Bitmap out(in.width(), in.height());
  const std::size_t bytes = static_cast<std::size_t>(in.width()) * in.height() * 4;
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_memcpy)->Name("memcpy")->Unit(benchmark::kMillisecond);

void BM_greyscale(benchmark::State& state) {
  const Bitmap& in = bench::photo();
  Bitmap out(in.width(), in.height());
  for (auto _ : state) {
    render::filters::greyscale(out, in);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_greyscale)->Name("greyscale")->Unit(benchmark::kMillisecond);

void BM_hue(benchmark::State& state) {
  const Bitmap& in = bench::photo();
  Bitmap out(in.width(), in.height());
  for (auto _ : state) {
    render::filters::hue_shift(out, in, 1.0 / 3);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_hue)->Name("hue_shift/third")->Unit(benchmark::kMillisecond);

// Arguments: the blur setting and the thread count (0: one per core).
void BM_blur(benchmark::State& state) {
  const Bitmap& in = bench::photo();
  Bitmap out(in.width(), in.height());
  const double value = static_cast<double>(state.range(0));
  for (auto _ : state) {
    render::filters::blur(out, in, value, static_cast<int>(state.range(1)));
    benchmark::ClobberMemory();
  }
  state.counters["sigma"] = render::filters::blur_sigma(in.width(), in.height(), value);
}
BENCHMARK(BM_blur)
    ->Name("blur")
    ->ArgNames({"value", "threads"})
    ->Args({1000, 1})
    ->Args({500, 1})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond);

// Console output plus, at the end, every benchmark's time over memcpy's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        const double ms = run.GetAdjustedRealTime() *
                          benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                          benchmark::GetTimeUnitMultiplier(run.time_unit);
        m_ms[run.benchmark_name()] = ms;
      }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto ref = m_ms.find("memcpy");
    if (ref == m_ms.end() || ref->second <= 0) return;
    std::printf("\n%-40s %10s %12s\n", "benchmark", "ms", "x memcpy");
    for (const auto& [name, ms] : m_ms)
      std::printf("%-40s %10.2f %12.2f\n", name.c_str(), ms, ms / ref->second);
  }

 private:
  std::map<std::string, double> m_ms;
};

// Handles the --write-... flags; true when one was given.
bool write_files(int argc, char** argv, int* status) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&](std::string_view flag) { return std::string(arg.substr(flag.size())); };
    if (arg.starts_with("--write-photo=")) {
      *status = bench::write_photo_raw(value("--write-photo=")) ? 0 : 1;
      return true;
    }
    if (arg.starts_with("--write-frame-quad-map=")) {
      *status =
          bench::write_quad_map(value("--write-frame-quad-map="), bench::kFrameWidth, bench::kFrameHeight)
              ? 0
              : 1;
      return true;
    }
    if (arg.starts_with("--write-quad-map=")) {
      *status = bench::write_quad_map(value("--write-quad-map=")) ? 0 : 1;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  if (write_files(argc, argv, &status)) {
    if (status != 0) std::fprintf(stderr, "pictavine_bench: could not write the file\n");
    return status;
  }
  // "All cores" are those the program itself would draw with (PICTAVINE_THREADS, or the
  // processors it may run on), fixed before any thread is started.
  render::set_available_threads(platform::drawing_threads());
  // Single-threaded unless a benchmark says otherwise.
  render::set_render_threads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
