// Our operations side by side with a reference doing the same work in this
// process: libvips through its C library (one thread, no operation cache,
// memory to memory), memcpy, libspng and libjpeg-turbo. The two run in
// alternate rounds, so both see the same machine, and each reports its
// fastest and its median round (counters ours_min, ours_median, ref_min,
// ref_median, in ms).

#include <benchmark/benchmark.h>
#include <spng.h>
#include <vips/vips.h>

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_picture.h"
#include "platform/picture_files.h"
#include "render/filters/blur.h"
#include "render/filters/greyscale.h"
#include "render/filters/hue.h"
#include "render/filters/whole_picture.h"
#include "render/image_io.h"
#include "render/painter.h"
#include "render/parallel.h"
#include "render/picture_io.h"

namespace {

using render::Bitmap;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Works on its own copy, because sorting the caller's vector would break the pairing by round that
// paired() relies on. An even count averages the middle two: {3, 1, 2, 10} gives 2.5. An empty
// list gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs `ours` and `ref` once each per iteration, taking turns at going first.
// Besides the fastest and median rounds, the median of each round's ratio
// (ratio_median): both halves of a round saw the same machine.
void paired(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& ref) {
  // Milliseconds per round, ours in a and the reference in b. Each round adds one entry to both,
  // so equal indexes mean the same round.
  std::vector<double> a, b;
  bool ours_first = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      // Round one has ours_first true, so k = 0 runs ours and k = 1 the reference. In round two it
      // is false: k = 0 gives the reference and k = 1 ours.
      const bool run_ours = (k == 0) == ours_first;
      const Clock::time_point t0 = Clock::now();
      (run_ours ? ours : ref)();
      (run_ours ? a : b).push_back(ms_since(t0));
    }
    ours_first = !ours_first;
    // The library wants seconds, and only our half counts as the iteration's time. This takes
    // effect only for rows registered with UseManualTime().
    state.SetIterationTime(a.back() / 1000);
  }
  state.counters["ours_min"] = *std::min_element(a.begin(), a.end());
  state.counters["ours_median"] = median(a);
  state.counters["ref_min"] = *std::min_element(b.begin(), b.end());
  state.counters["ref_median"] = median(b);
  // The median of ratios can differ from the ratio of medians. Ours {10, 30, 20} against {10, 10,
  // 20} gives ratios 1, 3, 1 and so 1, while the medians give 20 / 10 = 2. Rounds whose reference
  // time is 0 are left out to avoid dividing by it.
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (b[i] > 0) ratios.push_back(a[i] / b[i]);
  state.counters["ratio_median"] = median(ratios);
}

// ---- libvips -------------------------------------------------------------------

struct VipsUnref {
  void operator()(VipsImage* im) const { g_object_unref(im); }
};
using VipsPtr = std::unique_ptr<VipsImage, VipsUnref>;

// The photo as a libvips image over straight RGBA bytes in memory.
VipsImage* vips_photo(const Bitmap& b) {
  // libvips reads the bytes in place, so they must live as long as the image. Members are
  // destroyed in reverse order, which releases the image before its bytes.
  struct Held {
    std::vector<std::uint8_t> bytes;
    VipsPtr image;
  };
  // Kept until the process ends, so callers borrow the returned pointer and must not unref it.
  static std::vector<std::unique_ptr<Held>> held;
  // Entries are matched by size alone, so all pictures of one size passed here must hold the same
  // pixels. A second picture of that size would get the first one's image.
  for (auto& h : held)
    if (h->image && vips_image_get_width(h->image.get()) == b.width() &&
        vips_image_get_height(h->image.get()) == b.height())
      return h->image.get();
  auto h = std::make_unique<Held>();
  h->bytes = b.read_rgba(b.rect());
  VipsImage* raw = vips_image_new_from_memory(h->bytes.data(), h->bytes.size(), b.width(), b.height(), 4,
                                              VIPS_FORMAT_UCHAR);
  VipsImage* srgb = nullptr;
  // Only tags the pixels as sRGB, which the colour conversions need to know. The new image holds
  // its own reference to raw, so ours can be dropped right after.
  vips_copy(raw, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
  g_object_unref(raw);
  h->image.reset(srgb);
  held.push_back(std::move(h));
  return held.back()->image.get();
}

// Computes `out` into memory (libvips is lazy until then) and frees it.
void vips_finish(VipsImage* out) {
  // An operation that failed leaves its output null, and there is nothing to compute or free.
  if (!out) return;
  std::size_t size = 0;
  // The whole pipeline runs here, into a buffer libvips allocates, so that allocation is part of
  // the reference's time. The buffer is ours to release with g_free.
  void* mem = vips_image_write_to_memory(out, &size);
  benchmark::DoNotOptimize(mem);
  g_free(mem);
  g_object_unref(out);
}

void vips_setup() {
  // The static runs the setup once, however many rows call it. Each row that uses libvips calls
  // this before it makes its first image.
  static const bool ready = [] {
    if (VIPS_INIT("pictavine_bench")) return false;
    vips_concurrency_set(1);
    // With the cache on, a later round could be handed the result of an identical earlier call
    // instead of doing the work again.
    vips_cache_set_max(0);
    return true;
  }();
  (void)ready;
}

// ---- The rows ------------------------------------------------------------------

void BM_copy(benchmark::State& state) {
  vips_setup();
  const Bitmap& in = bench::photo();
  Bitmap out(in.width(), in.height());
  VipsImage* vin = vips_photo(in);
  // The cast comes first so the product is computed in size_t. It is 4000 * 3000 * 4 = 48000000
  // bytes in one block, which relies on the rows lying end to end.
  paired(
      state, [&] { std::memcpy(out.data(), in.data(), std::size_t(in.width()) * in.height() * 4); },
      [&] {
        VipsImage* o = nullptr;
        // This call only sets up the copy; the pixels move in vips_finish.
        vips_copy(vin, &o, nullptr);
        vips_finish(o);
      });
}
// The round count is fixed because each round already handles 12 million pixels. With 7 rounds the
// median is the fourth fastest.
BENCHMARK(BM_copy)
    ->Name("pair/memcpy_vs_vips_copy")
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_grey(benchmark::State& state) {
  vips_setup();
  const Bitmap& in = bench::photo();
  Bitmap out(in.width(), in.height());
  VipsImage* vin = vips_photo(in);
  paired(
      state, [&] { render::filters::greyscale(out, in); },
      [&] {
        VipsImage* o = nullptr;
        vips_colourspace(vin, &o, VIPS_INTERPRETATION_B_W, nullptr);
        vips_finish(o);
      });
}
BENCHMARK(BM_grey)->Name("pair/greyscale")->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_hue(benchmark::State& state) {
  vips_setup();
  const Bitmap& in = bench::photo();
  Bitmap out(in.width(), in.height());
  VipsImage* vin = vips_photo(in);
  paired(
      state, [&] { render::filters::hue_shift(out, in, 1.0 / 3); },
      [&] {
        // A third of a turn through HSV, as one pipeline.
        VipsImage *hsv = nullptr, *turned = nullptr, *o = nullptr;
        // 85 is a third of a byte's 0 to 255 range, matching our shift of 1.0 / 3. Only the hue
        // band is moved; saturation, value and alpha are multiplied by 1 and get 0 added.
        const double mul[] = {1, 1, 1, 1}, add[] = {85, 0, 0, 0};
        vips_sRGB2HSV(vin, &hsv, nullptr);
        // The "uchar" option keeps the result in bytes; by default vips_linear would hand floats
        // to the next step.
        vips_linear(hsv, &turned, mul, add, 4, "uchar", TRUE, nullptr);
        vips_HSV2sRGB(turned, &o, nullptr);
        // The later stages hold references to the earlier ones, so ours can go before the pipeline
        // has run.
        g_object_unref(hsv);
        g_object_unref(turned);
        vips_finish(o);
      });
}
BENCHMARK(BM_hue)->Name("pair/hue_shift")->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// Our hue shift against memcpy of the same 48 MB, in the same rounds.
void BM_hue_memcpy(benchmark::State& state) {
  const Bitmap& in = bench::photo();
  Bitmap out(in.width(), in.height()), copy(in.width(), in.height());
  paired(
      state, [&] { render::filters::hue_shift(out, in, 1.0 / 3); },
      [&] { std::memcpy(copy.data(), in.data(), std::size_t(in.width()) * in.height() * 4); });
}
BENCHMARK(BM_hue_memcpy)
    ->Name("pair/hue_vs_memcpy")
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The colorizer's recolour of the photo with every pixel half transparent,
// against memcpy of the same bytes, in the same rounds.
void BM_colorize_memcpy(benchmark::State& state) {
  const Bitmap& photo = bench::photo();
  std::vector<std::uint8_t> bytes(
      reinterpret_cast<const std::uint8_t*>(photo.data()),
      reinterpret_cast<const std::uint8_t*>(photo.data() + std::size_t(photo.width()) * photo.height()));
  // Pixels are 0xAARRGGBB words, so on a little-endian machine alpha is every fourth byte,
  // starting at index 3. The colour bytes keep their values.
  for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 128;
  Bitmap out(photo.width(), photo.height()), copy(photo.width(), photo.height());
  int palette = 1;
  paired(
      state,
      [&] {
        render::filters::whole_picture(out, bytes.data(), photo.width(), photo.height(), palette, 120);
        // Steps through 1, 2, 3, 4, 5, 6 and back to 1 (6 % 6 + 1), so no two rounds in a row use
        // the same palette.
        palette = palette % 6 + 1;
      },
      [&] { std::memcpy(copy.data(), bytes.data(), bytes.size()); });
}
BENCHMARK(BM_colorize_memcpy)
    ->Name("pair/colorize_translucent_vs_memcpy")
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Arguments: our blur setting and the sigma libvips blurs with.
void BM_blur(benchmark::State& state) {
  vips_setup();
  const Bitmap& in = bench::photo();
  Bitmap out(in.width(), in.height());
  VipsImage* vin = vips_photo(in);
  // The two arguments are independent: the reference uses the sigma given by the row, not one
  // derived from our setting.
  const double value = static_cast<double>(state.range(0)), sigma = static_cast<double>(state.range(1));
  paired(
      state, [&] { render::filters::blur(out, in, value, 1); },
      [&] {
        VipsImage* o = nullptr;
        vips_gaussblur(vin, &o, sigma, nullptr);
        vips_finish(o);
      });
  // Our setting turns into a sigma that depends on the picture's size. Reporting it beside
  // vips_sigma shows how far apart the strengths of the two blurs are in a row.
  state.counters["sigma"] = render::filters::blur_sigma(in.width(), in.height(), value);
}
BENCHMARK(BM_blur)
    ->Name("pair/blur")
    ->ArgNames({"value", "vips_sigma"})
    ->Args({1000, 4})
    ->Args({500, 8})
    ->Args({1000, 2})
    ->Args({500, 2})
    ->Args({100, 2})
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Some 20 s for libvips: once.
BENCHMARK(BM_blur)
    ->Name("pair/blur")
    ->ArgNames({"value", "vips_sigma"})
    ->Args({100, 40})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_affine(benchmark::State& state) {
  vips_setup();
  const Bitmap& photo = bench::photo();
  render::Placement p;
  p.xorigin = photo.width() / 2.0, p.yorigin = photo.height() / 2.0;
  p.xscale = p.yscale = 0.9;
  p.angle = 30;
  // The box is measured with the placement's position as it starts out, then the picture is moved
  // so the box begins at 0, 0. Both edges are inclusive, hence the + 1: a box from -10 to 9 needs
  // 20 columns, and p.x = 10 puts it at 0 to 19.
  const render::PixelBox box = render::placed_box(photo.width(), photo.height(), p);
  Bitmap target(box.right - box.left + 1, box.bottom - box.top + 1);
  p.x = -box.left, p.y = -box.top;
  VipsImage* vin = vips_photo(photo);
  VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
  paired(
      state, [&] { render::draw_image(target, photo, photo.rect(), p); },
      [&] {
        VipsImage* o = nullptr;
        // The same scale and angle as a matrix: 0.9 * cos 30° = 0.779423 and 0.9 * sin 30° = 0.45.
        // Change these together with p.xscale, p.yscale and p.angle.
        vips_affine(vin, &o, 0.779423, -0.45, 0.45, 0.779423, "interpolate", bilinear, nullptr);
        vips_finish(o);
      });
  g_object_unref(bilinear);
}
BENCHMARK(BM_affine)
    ->Name("pair/rotate30_scale0.9")
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The perspective quad onto a target of the picture's size, photo or frame.
template <bool kFrame>
void BM_quad(benchmark::State& state) {
  vips_setup();
  const Bitmap& image = kFrame ? bench::frame() : bench::photo();
  render::PointF corners[4];
  bench::quad_corners(corners, image.width(), image.height());
  Bitmap target(image.width(), image.height());
  VipsImage* vin = vips_photo(image);
  static std::vector<float> map;
  // The index image reads this buffer in place, so it must not be refilled or resized while the
  // image is in use. It is built before the rounds start, so the reference's time leaves out
  // computing the map, whereas ours starts from the corners.
  map = bench::quad_map(image.width(), image.height());
  VipsPtr index(vips_image_new_from_memory(map.data(), map.size() * sizeof(float), image.width(),
                                           image.height(), 2, VIPS_FORMAT_FLOAT));
  VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
  paired(
      state, [&] { render::draw_quad(target, image, image.rect(), corners, 1.0); },
      [&] {
        VipsImage* o = nullptr;
        // The output takes the size of the index image, which is the size of our target.
        vips_mapim(vin, &o, index.get(), "interpolate", bilinear, nullptr);
        vips_finish(o);
      });
  g_object_unref(bilinear);
}
BENCHMARK(BM_quad<false>)
    ->Name("pair/perspective")
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The frame has 737280 pixels, about a sixteenth of the photo's, so more rounds are affordable.
BENCHMARK(BM_quad<true>)
    ->Name("pair/perspective_1024x720")
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_pngsave(benchmark::State& state) {
  vips_setup();
  const Bitmap& frame = bench::frame();
  VipsImage* vin = vips_photo(frame);
  paired(
      state, [&] { benchmark::DoNotOptimize(render::encode_png(frame, frame.rect()).data()); },
      [&] {
        void* buf = nullptr;
        std::size_t size = 0;
        // Encodes into memory, as encode_png does, so no disk time enters either side.
        vips_pngsave_buffer(vin, &buf, &size, nullptr);
        g_free(buf);
      });
}
BENCHMARK(BM_pngsave)
    ->Name("pair/png_vs_vips_pngsave")
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// libspng encoding straight RGBA bytes: zlib `level` (-1: its default, 6) and
// its default filter choice (all five tried on every row). Returns the file's size.
std::size_t spng_encode(const std::vector<std::uint8_t>& rgba, int width, int height, int level) {
  // Owning the context here frees it on the early return as well.
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  if (level >= 0) spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, level);
  // Zeroed fields mean the standard compression and filter methods and no interlacing.
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx.get(), &ihdr);
  // SPNG_FMT_PNG says the input already has the layout given in ihdr, so rgba must hold width *
  // height * 4 bytes. Finalizing also writes the closing chunk. A failure returns 0, which then
  // shows up as ref_bytes.
  if (spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) return 0;
  std::size_t size = 0;
  int err = 0;
  // The finished buffer passes to the caller, who releases it with free().
  void* buf = spng_get_png_buffer(ctx.get(), &size, &err);
  std::free(buf);
  return size;
}

// Our PNG writer against libspng on the 1024x720 photo frame: arguments are
// our threads (0: all cores) and libspng's zlib level (-1: its default).
void BM_png_spng(benchmark::State& state) {
  const Bitmap& frame = bench::frame();
  const std::vector<std::uint8_t> rgba = frame.read_rgba(frame.rect());
  const int threads = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1));
  std::size_t ours_bytes = 0, ref_bytes = 0;
  paired(
      state,
      [&] {
        // Only our half runs with the row's thread count. It goes back to 1 afterwards so that
        // later work does not inherit it.
        render::set_render_threads(threads);
        ours_bytes = render::encode_png(frame, frame.rect()).size();
        render::set_render_threads(1);
      },
      [&] { ref_bytes = spng_encode(rgba, frame.width(), frame.height(), level); });
  state.counters["ours_bytes"] = static_cast<double>(ours_bytes);
  state.counters["ref_bytes"] = static_cast<double>(ref_bytes);
}
// Two match-ups: all cores against libspng's default level, and one thread against its level 1.
BENCHMARK(BM_png_spng)
    ->Name("pair/png_vs_spng")
    ->ArgNames({"threads", "spng_level"})
    ->Args({0, -1})
    ->Args({1, 1})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- Import ----------------------------------------------------------------------

// A folder in memory where there is one, removed when the benchmarks end.
std::string work_folder() {
  namespace fs = std::filesystem;
  // The static instance makes the folder on first use, and its destructor removes it at exit. The
  // process id in the name keeps two runs at the same time apart.
  struct Folder {
    fs::path path;
    Folder() {
      const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
      path = base / ("pictavine-bench-import-" + std::to_string(::getpid()));
      fs::create_directories(path);
    }
    ~Folder() {
      // The error_code overload reports failure without throwing, which a destructor must not do.
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path.string();
}

// A file that can't be opened yields an empty vector.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The photo as a PNG file (our writer) and as a JPEG file (libjpeg, quality 90).
const std::string& photo_png() {
  static const std::string path = [] {
    std::string p = work_folder() + "/photo.png";
    platform::write_png_file(p, bench::photo(), bench::photo().rect());
    return p;
  }();
  return path;
}

const std::string& photo_jpeg() {
  static const std::string path = [] {
    const std::string p = work_folder() + "/photo.jpg";
    const Bitmap& photo = bench::photo();
    const std::vector<std::uint8_t> rgba = photo.read_rgba(photo.rect());
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard error handler prints a message and ends the process on a fatal error, so the
    // calls below return no status to check.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(photo.width());
    c.image_height = static_cast<JDIMENSION>(photo.height());
    c.input_components = 4;
    // Must be set before jpeg_set_defaults, which chooses the file's colour space from it. The
    // quality comes after, since the defaults would reset it.
    c.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      // libjpeg wants a non-const row but only reads it when compressing. next_scanline is
      // advanced by the write itself, which is what ends the loop.
      JSAMPROW row = const_cast<JSAMPROW>(rgba.data() + std::size_t(c.next_scanline) * photo.width() * 4);
      jpeg_write_scanlines(&c, &row, 1);
    }
    // Flushes the remaining data to f, so the file may be closed only afterwards.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return p;
  }();
  return path;
}

// The reference: libspng with nothing set, the file read and decoded to RGBA8.
void spng_decode_file(const std::string& path) {
  // Reading the file is part of the timed work, as it is on our side.
  const std::vector<std::uint8_t> file = read_file(path);
  spng_ctx* ctx = spng_ctx_new(0);
  // The context reads from this vector without copying it, so the vector must stay until the
  // context is freed.
  spng_set_png_buffer(ctx, file.data(), file.size());
  std::size_t bytes = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &bytes);
  std::vector<std::uint8_t> out(bytes);
  spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, 0);
  benchmark::DoNotOptimize(out.data());
  spng_ctx_free(ctx);
}

// The reference: libjpeg-turbo decoding the file into memory, RGBA.
void jpeg_decode_file(const std::string& path) {
  const std::vector<std::uint8_t> file = read_file(path);
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  // Reading the header sets a default output format, so the override goes after it. It must also
  // precede jpeg_start_decompress, which fixes the output size used below.
  d.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&d);
  std::vector<std::uint8_t> out(std::size_t(d.output_width) * d.output_height * 4);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.data() + std::size_t(d.output_scanline) * d.output_width * 4;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  benchmark::DoNotOptimize(out.data());
}

// Our import of the file: read, decode, premultiply, into the pixels both of
// a layer's pictures share.
template <bool kJpeg>
void BM_import(benchmark::State& state) {
  // The first call writes the file, here before the rounds, so encoding it is not timed.
  const std::string& path = kJpeg ? photo_jpeg() : photo_png();
  paired(
      state,
      [&] {
        std::shared_ptr<const Bitmap> px = platform::load_pixels(path);
        if (!px) state.SkipWithError("import failed");
        render::Picture display = render::picture_from_pixels(px, 1, false);
        render::Picture measuring = render::picture_from_pixels(px, 1, false);
        benchmark::DoNotOptimize(display.bitmap().data());
        benchmark::DoNotOptimize(measuring.bitmap().data());
      },
      [&] { kJpeg ? jpeg_decode_file(path) : spng_decode_file(path); });
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_import<false>)
    ->Name("pair/import_png")
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_import<true>)
    ->Name("pair/import_jpeg")
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
