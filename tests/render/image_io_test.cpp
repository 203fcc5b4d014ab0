/*
 * Checks that pictures survive the way into and out of PNG, JPEG and GIF bytes, and that damaged,
 * oversized or non-picture input is refused. Helpers build bitmaps from fixed seeds, so noise
 * repeats from run to run. These go through `encode_png`, libjpeg, giflib or hand-assembled
 * chunks, and `decode_image` reads the bytes back for comparison with known pixels or with
 * libspng's own encoding. File tests add `load_image_file` and `write_png_file` on top, each
 * inside its own temporary folder. The render thread count is state shared by the whole process:
 * tests that change it set it back to 1.
 */
#include "render/image_io.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>
// jpeglib.h uses size_t and FILE without including their headers.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "platform/picture_files.h"
#include "render/parallel.h"

using namespace render;
using platform::load_image_file;
using platform::write_png_file;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Owns a fresh folder for one test: the constructor creates it and the destructor deletes it with
// everything inside. Files written through `operator/` therefore need no cleanup of their own,
// even when an ASSERT returns from the test early.
struct TempDir {
  fs::path path;
  TempDir() {
#ifdef _WIN32
    path = fs::path(testing::TempDir()) / ("pictavine-" + std::to_string(std::random_device{}()));
    fs::create_directories(path);
#else
    // `mkdtemp` writes the chosen name over the six X's, so it needs a writable string rather than
    // a literal. `path` takes its own copy before `t` goes away.
    std::string t = (fs::path(testing::TempDir()) / "pictavine-XXXXXX").string();
    path = ::mkdtemp(t.data());
#endif
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path operator/(const std::string& name) const { return path / name; }
};

// Its callers are compiled only outside Windows, hence `maybe_unused`. Binary mode keeps a byte
// 0x0A from being expanded into a line ending on platforms that do so.
[[maybe_unused]] void write_file(const fs::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Computes the CRC that PNG chunks carry, one bit at a time, so that tests can forge headers and
// build chunks without the encoder. The register starts as all ones and is inverted at the end; an
// empty input gives 0.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // `0u - (c & 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied exactly for the 1 bits shifted out, without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// PNG stores its integers most significant byte first, whatever the machine's order: 0x01020304
// becomes 01 02 03 04. The caller provides room for four bytes.
void put_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24), p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8), p[3] = static_cast<std::uint8_t>(v);
}

// A valid small PNG whose header (with a correct CRC) claims w x h.
Bytes png_claiming(std::uint32_t w, std::uint32_t h) {
  Bitmap b(2, 2);
  b.fill(kRed);
  Bytes png = encode_png(b, b.rect());
  // Offsets follow from the layout: 8 signature bytes, then IHDR's 4-byte length and 4-byte type,
  // put the width at 16 and the height at 20. The CRC covers type and data, 4 + 13 = 17 bytes from
  // offset 12, and so sits at 29. It must be written last, or the file would be refused for its
  // checksum instead of its size.
  put_be32(&png[16], w);
  put_be32(&png[20], h);
  put_be32(&png[29], crc32(&png[12], 17));
  return png;
}

// Red top-left on blue, one half-transparent green pixel and one clear one:
// a flip, a rotation, a channel swap or lost alpha all show.
Bitmap fixture() {
  Bitmap b(3, 2);
  b.fill(kBlue);
  b.set(0, 0, rgba_from_colour(kRed));
  b.set(2, 0, rgba_from_colour(kGreen, 128));
  b.set(1, 1, {0, 0, 0, 0});
  return b;
}

// Smooth gradients with noise, like a photograph.
Bitmap photo_like(int w, int h) {
  Bitmap b(w, h);
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // One offset from -6 to 6 is shared by the three channels of a pixel, so the noise changes
      // brightness more than hue. `ch` clamps, because a gradient near 0 or 255 would otherwise
      // wrap around when cut to a byte.
      int n = static_cast<int>(rng() % 13) - 6;
      auto ch = [n](int v) { return static_cast<std::uint8_t>(std::clamp(v + n, 0, 255)); };
      b.set(x, y, {ch(x * 255 / w), ch((x + y) * 255 / (w + h)), ch(y * 255 / h), 255});
    }
  return b;
}

// Flat panels, borders and rows of antialiased text-like marks, like a window.
Bitmap ui_like(int w, int h) {
  Bitmap b(w, h);
  b.fill(0xF8F6F6);
  std::mt19937 rng(3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The top 32 rows shade from blue 110 to 141, and the left fifth below them is one flat
      // colour. The remaining pixels keep the fill.
      if (y < 32)
        b.set(x, y, {45, 62, static_cast<std::uint8_t>(110 + y), 255});
      else if (x < w / 5)
        b.set(x, y, {218, 221, 226, 255});
    }
  // Each glyph is a 7 x 12 coverage map: about a quarter of its pixels are full, a quarter half
  // covered and half empty. Drawing from only 64 of them makes shapes recur across the picture, as
  // letters do in text.
  std::vector<std::array<std::uint8_t, 7 * 12>> glyphs(64);
  for (auto& g : glyphs)
    for (auto& v : g) v = static_cast<std::uint8_t>(rng() % 4 == 0 ? 255 : rng() % 3 == 0 ? 128 : 0);
  for (int top = 40; top + 12 < h; top += 18)
    for (int left = 8; left + 7 < w; left += 7) {
      if (rng() % 7 == 0) continue;  // a space
      const auto& g = glyphs[rng() % glyphs.size()];
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 7; ++x) {
          Rgba bg = b.get(left + x, top + y);
          int a = g[y * 7 + x];
          // Blends ink of value 20 over the background by coverage: 255 gives 20, 0 leaves the
          // background, and 128 over 218 gives (20 * 128 + 218 * 127) / 255 = 118.
          auto mix = [a](int c) { return static_cast<std::uint8_t>((20 * a + c * (255 - a)) / 255); };
          b.set(left + x, top + y, {mix(bg.r), mix(bg.g), mix(bg.b), 255});
        }
    }
  return b;
}

// The same pixels through libspng at its default settings, as straight RGBA.
Bytes default_png(const Bitmap& b) {
  // libspng is given straight colours, so the pixels are read out through `read_rgba` rather than
  // taken from the bitmap's premultiplied words.
  Bytes rgba = b.read_rgba(b.rect());
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(b.width());
  ihdr.height = static_cast<std::uint32_t>(b.height());
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  int rc = spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  std::size_t len = 0;
  int err = 0;
  // The encoded buffer passes to the caller, so it outlives `spng_ctx_free` and has to be released
  // with `free`. If encoding fails the result stays empty, which the size tests catch by asserting
  // that the reference is larger than 0.
  auto* buf = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &len, &err));
  spng_ctx_free(ctx);
  Bytes png;
  if (rc == 0 && buf) png.assign(buf, buf + len);
  std::free(buf);
  return png;
}

std::size_t default_png_size(const Bitmap& b) { return default_png(b).size(); }

// How many chunks of a type a PNG holds.
int chunk_count(const Bytes& png, const char* type) {
  // Walks the chunks from just behind the 8-byte signature. Each takes 12 bytes for length, type
  // and CRC plus its data, so a chunk with 100 data bytes moves `at` by 112. The walk stops when
  // fewer than 12 bytes are left. CRCs are not checked here.
  int n = 0;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t len =
        (std::size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    n += std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4));
    at += 12 + len;
  }
  return n;
}

// The colour type follows the signature (8), the IHDR length and type (8), width and height (8)
// and the bit depth (1), which makes it byte 25. The tests meet 2 for RGB and 6 for RGBA; -1 means
// there are too few bytes to tell.
int png_colour_type(const Bytes& png) { return png.size() > 25 ? png[25] : -1; }

}  // namespace

// ---- Recognising formats -------------------------------------------------------

TEST(ImageIo, SniffsFormatsByTheirFirstBytes) {
  struct Case {
    Bytes bytes;
    ImageFormat want;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0}, ImageFormat::Png},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a}, ImageFormat::Unknown},  // one byte short
      {{0x89, 'P', 'N', 'G', '\n', '\n', 0x1a, '\n'}, ImageFormat::Unknown},
      {{0xff, 0xd8, 0xff, 0xe0}, ImageFormat::Jpeg},
      {{0xff, 0xd8, 0x00}, ImageFormat::Unknown},
      {{'G', 'I', 'F', '8', '7', 'a'}, ImageFormat::Gif},
      {{'G', 'I', 'F', '8', '9', 'a'}, ImageFormat::Gif},
      {{'G', 'I', 'F', '8', '8', 'a'}, ImageFormat::Unknown},
      {{'B', 'M', 0, 0}, ImageFormat::Bmp},
      {{}, ImageFormat::Unknown},
  };
  // The size goes along with the pointer, so a short or empty input has to come out as Unknown
  // without a read past its end. BMP is recognised here although `load_image_file` refuses such a
  // file further down.
  for (const Case& c : cases)
    EXPECT_EQ(sniff_format(c.bytes.data(), c.bytes.size()), c.want) << c.bytes.size();
}

// ---- PNG ------------------------------------------------------------------------

TEST(ImageIo, PngRoundTripKeepsPixelsOrientationAndAlpha) {
  // The half-transparent green pixel also tests the conversion between stored premultiplied and
  // written straight colours: it has to come back as green 255 at alpha 128, not as green 128.
  Bitmap b = fixture();
  Bytes png = encode_png(b, b.rect());
  EXPECT_EQ(png_colour_type(png), 6) << "partial alpha needs RGBA";
  std::string error;
  auto back = decode_image(png.data(), png.size(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(*back == b);
  EXPECT_EQ(colour_from_rgba(back->get(0, 0)), kRed);
  EXPECT_EQ(back->get(2, 0), (Rgba{0, 255, 0, 128}));

  // A rectangle is cut out as such; what lies outside the bitmap is clear.
  Bytes part = encode_png(b, {-1, 1, 3, 1});
  // The rectangle covers columns -1 to 1 of row 1. Strip pixel 0 lies left of the bitmap and is
  // clear, pixel 1 is the blue column 0, and pixel 2 is the bitmap's own clear pixel at (1, 1).
  auto strip = decode_image(part.data(), part.size(), &error);
  ASSERT_TRUE(strip) << error;
  ASSERT_EQ(strip->rect(), (IntRect{0, 0, 3, 1}));
  EXPECT_EQ(strip->get(0, 0).a, 0);
  EXPECT_EQ(strip->get(1, 0), rgba_from_colour(kBlue));
  EXPECT_EQ(strip->get(2, 0).a, 0);

  // An area without pixels yields no bytes at all rather than a PNG with a zero side, which
  // decoders refuse.
  EXPECT_TRUE(encode_png(b, {0, 0, 0, 5}).empty());
}

// Opaque pictures are written without alpha; every kind of content must come
// back exact and be no larger than 1.3 times what libspng writes by default.
TEST(ImageIo, PngWritingIsLosslessAndCompact) {
  // Photos with a panel of text on them, and grain repeated side by side:
  // what a run-length coder alone would write far too large.
  Bitmap panelled = photo_like(1024, 720), ui = ui_like(1024, 720);
  // The left 400 columns are replaced by columns 300 to 699 of the window picture, so every row
  // holds flat text and photo noise side by side.
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 400; ++x) panelled.set(x, y, ui.get(x + 300, y));
  // Columns 512 to 1023 repeat columns 0 to 511. Within a row the noise has no runs, but in RGB
  // the same bytes return 512 * 3 = 1536 bytes later, well inside deflate's 32 KiB window. Only a
  // coder that looks for distant matches can halve this picture.
  Bitmap repeated(1024, 720);
  std::mt19937 rng(11);
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 512; ++x) {
      const Rgba p{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                   static_cast<std::uint8_t>(rng()), 255};
      repeated.set(x, y, p);
      repeated.set(x + 512, y, p);
    }
  struct Case {
    const char* name;
    Bitmap image;
  } cases[] = {{"photo", photo_like(1024, 720)},
               {"ui", ui_like(1024, 720)},
               {"photo with a panel", panelled},
               {"repeated grain", repeated}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes png = encode_png(c.image, c.image.rect());
    EXPECT_EQ(png_colour_type(png), 2) << "opaque pictures need no alpha";
    std::string error;
    auto back = decode_image(png.data(), png.size(), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(*back == c.image);
    // A reference of 0 would mean that libspng failed to encode, so it is ruled out before it
    // serves as a bound. With a reference of 100,000 bytes the encoder may write up to 130,000.
    std::size_t reference = default_png_size(c.image);
    ASSERT_GT(reference, 0u);
    EXPECT_LE(static_cast<double>(png.size()), 1.3 * static_cast<double>(reference));
  }
}

// Every size and kind of content decodes through libspng to exactly what
// libspng's own file of the same pixels gives, and the bytes do not depend on
// how many threads wrote them.
TEST(ImageIo, PngDecodesLikeLibspngsOwnAtAnySizeAndThreadCount) {
  auto grain = [](int w, int h, bool alpha) {  // no pixel repeats: the run-length path
    Bitmap b(w, h);
    // Seeding from the size gives each case its own noise while keeping it the same on every run.
    // The values in the braces below are drawn left to right, an order the language guarantees for
    // brace lists.
    std::mt19937 rng(static_cast<unsigned>(w * 7919 + h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        b.set(x, y,
              {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
               static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(alpha ? rng() % 256 : 255)});
    return b;
  };
  // With alpha, up to nine columns of the top five rows run from alpha 0 at x = 0 to 8 * 28 = 224
  // at x = 8, so a mostly flat picture still needs RGBA.
  auto panels = [](int w, int h, bool alpha) {  // flat, with a clear corner when alpha
    Bitmap b = ui_like(w, h);
    if (alpha)
      for (int y = 0; y < std::min(h, 5); ++y)
        for (int x = 0; x < std::min(w, 9); ++x)
          b.set(x, y, {10, 200, 30, static_cast<std::uint8_t>(x * 28)});
    return b;
  };
  struct Case {
    const char* name;
    Bitmap image;
    bool several_bands;
  } cases[] = {
      {"1x1", grain(1, 1, false), false},
      {"1x300 alpha", grain(1, 300, true), false},
      {"300x1", grain(300, 1, false), false},
      {"37x23 alpha", grain(37, 23, true), false},
      {"smooth 333x97", photo_like(333, 97), false},
      {"grain 701x403", grain(701, 403, false), true},
      {"grain 701x403 alpha", grain(701, 403, true), true},
      {"smooth 1001x300", photo_like(1001, 300), true},
      {"panels 811x367", panels(811, 367, false), true},
      {"panels 811x367 alpha", panels(811, 367, true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same picture is encoded under three thread settings and the files are compared byte for
    // byte, so the split into bands must not depend on the setting. The count goes back to 1
    // before the first ASSERT, which could leave the test early.
    set_render_threads(1);
    Bytes one = encode_png(c.image, c.image.rect());
    set_render_threads(0);
    Bytes all = encode_png(c.image, c.image.rect());
    set_render_threads(3);
    Bytes three = encode_png(c.image, c.image.rect());
    set_render_threads(1);
    EXPECT_EQ(one, all);
    EXPECT_EQ(one, three);
    // More than one IDAT shows that the picture really was cut into bands. Without this, the
    // thread comparison could pass on a picture written in a single piece.
    if (c.several_bands) {
      EXPECT_GT(chunk_count(one, "IDAT"), 1);
    }

    // Both files go through the same reader and are compared with each other, so a difference
    // points to what the encoder wrote rather than to the conversion of alpha on reading.
    Bytes reference = default_png(c.image);
    std::string error;
    auto ours = decode_image(one.data(), one.size(), &error);
    ASSERT_TRUE(ours) << error;
    auto theirs = decode_image(reference.data(), reference.size(), &error);
    ASSERT_TRUE(theirs) << error;
    EXPECT_TRUE(*ours == *theirs);
    EXPECT_EQ(ours->rect(), c.image.rect());
  }
}

// Encoding through a cache re-deflates only the bands whose rows changed: the
// bytes must still be a fresh encode's after every kind of change, one after
// the other through the same cache, at one thread and at several.
TEST(ImageIo, PngThroughACacheIsWhatAFreshEncodeWrites) {
  // A photo's grain with a flat panel: bands of every way of coding. At 640
  // pixels wide, opaque, rows 0 to 67 make the first band.
  Bitmap start(640, 400);
  std::mt19937 rng(17);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) {
      // Adds noise from -24 to 24 to a base value and clamps to a byte, which keeps each channel
      // from spilling into its neighbour when the word is put together with shifts below.
      auto ch = [&](int base) {
        return static_cast<std::uint32_t>(std::clamp(base + int(rng() % 49) - 24, 0, 255));
      };
      start.at(x, y) = 0xff000000u | ch(40 + x / 4) << 16 | ch(60 + y / 3) << 8 | ch(200 - (x + y) / 8);
    }
  const Bitmap ui = ui_like(640, 400);
  for (int y = 150; y < 400; ++y)
    for (int x = 0; x < 250; ++x) start.at(x, y) = ui.at(x, y);
  // Draws by stepping along the longer axis, both ends included. From (300, 20) to (340, 30) there
  // are 40 steps, so y moves down once every 4 pixels. `max(steps, 1)` avoids a division by zero
  // when both ends are the same point.
  auto line = [](Bitmap& b, int x0, int y0, int x1, int y1, std::uint32_t px) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i)
      b.at(x0 + (x1 - x0) * i / std::max(steps, 1), y0 + (y1 - y0) * i / std::max(steps, 1)) = px;
  };
  // One edit in a chain. `change` works on the picture the previous step left, and `rect` is the
  // part that is then encoded, by default the full 640 x 400.
  struct Step {
    const char* name;
    std::function<void(Bitmap&)> change;  // applied to a copy of the step before's picture
    IntRect rect{0, 0, 640, 400};
  };
  const std::uint32_t ink = 0xff2040c0u;
  // The order matters, as each step tests what the cache still holds from the one before: the
  // pixel turned half transparent is made opaque again by the next step, and the larger picture
  // follows a smaller one. Words written through `at` are already premultiplied, so in 0x80402010
  // no channel exceeds the alpha 0x80. The rectangle from -3 spans columns -3 to 641 and rows 100
  // to 409, past the picture on the left, right and bottom.
  const Step steps[] = {
      {"first", [](Bitmap&) {}},
      {"nothing changed", [](Bitmap&) {}},
      {"a short line in one band", [&](Bitmap& b) { line(b, 300, 20, 340, 30, ink); }},
      {"a line across bands", [&](Bitmap& b) { line(b, 10, 30, 600, 390, ink); }},
      {"the last row of a band, which the next band is filtered against",
       [&](Bitmap& b) { line(b, 400, 67, 500, 67, ink); }},
      {"the top row", [&](Bitmap& b) { line(b, 0, 0, 639, 0, ink); }},
      {"the bottom row", [&](Bitmap& b) { line(b, 0, 399, 639, 399, ink); }},
      {"a half transparent pixel: RGBA now", [](Bitmap& b) { b.at(5, 200) = 0x80402010u; }},
      {"opaque again", [](Bitmap& b) { b.at(5, 200) = 0xff402010u; }},
      {"a rectangle reaching past the picture", [](Bitmap&) {}, IntRect{-3, 100, 645, 310}},
      {"a line within it", [&](Bitmap& b) { line(b, 0, 120, 630, 380, ink); }, IntRect{-3, 100, 645, 310}},
      {"flat now", [&](Bitmap& b) { b = ui_like(640, 400); }},
      {"a line on the flat picture", [&](Bitmap& b) { line(b, 20, 390, 620, 5, ink); }},
      {"a larger picture", [&](Bitmap& b) { b = photo_like(700, 420); }, IntRect{0, 0, 700, 420}},
      {"a line on it", [&](Bitmap& b) { line(b, 699, 0, 0, 419, ink); }, IntRect{0, 0, 700, 420}},
  };
  // Each pairing of thread count and grain coding runs the whole chain from `start` with a new
  // cache, so nothing carries over from one pairing to the next.
  for (auto [threads, grain] : {std::pair{1, PngGrain::Zlib},
                                {3, PngGrain::Zlib},
                                {1, PngGrain::Literals},
                                {3, PngGrain::Literals}}) {
    SCOPED_TRACE(threads);
    SCOPED_TRACE(grain == PngGrain::Zlib ? "grain by zlib" : "grain as literals");
    set_render_threads(threads);
    PngEncodeCache cache;
    cache.grain = grain;
    auto now = std::make_shared<const Bitmap>(start);
    for (const Step& s : steps) {
      SCOPED_TRACE(s.name);
      // The step edits a copy, never the picture that was already handed to the cache. Changing
      // that one in place would alter the very pixels the next encode is meant to differ from.
      auto next = std::make_shared<Bitmap>(*now);
      s.change(*next);
      now = next;
      // `fresh` encodes the same pixels, rectangle and grain without a cache, so any band wrongly
      // reused shows up as a difference in bytes. Decoding afterwards also catches an error that
      // both ways of encoding share.
      const Bytes cached = encode_png(now, s.rect, cache), fresh = encode_png(*now, s.rect, grain);
      EXPECT_TRUE(cached == fresh) << cached.size() << " bytes through the cache, " << fresh.size()
                                   << " fresh";
      std::string error;
      auto back = decode_image(cached.data(), cached.size(), &error);
      ASSERT_TRUE(back) << error;
      EXPECT_TRUE(*back == now->copy_rect(s.rect));
    }
  }
  set_render_threads(1);
}

// Grain coded as literals by the encoder itself: libspng (through our reader,
// which checks every CRC and the Adler-32) reads back the very pixels, at
// about the size zlib's run-length strategy gives; white noise, which no code
// shrinks, goes stored.
TEST(ImageIo, PngGrainAsLiteralsReadsBackExactAtZlibsSize) {
  // Noise spans -spread to +spread: with 24 it is `rng() % 49 - 24`. The bases change slowly, so
  // neighbouring pixels are close in value but rarely equal. With alpha, the alpha channel is
  // noisy as well, from 104 to 152 at that spread.
  auto grain = [](int w, int h, int spread, bool alpha) {
    Bitmap b(w, h);
    std::mt19937 rng(static_cast<unsigned>(w * 31 + h + spread));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        auto ch = [&](int base) {
          return static_cast<std::uint8_t>(std::clamp(base + int(rng() % (2 * spread + 1)) - spread, 0, 255));
        };
        b.set(x, y, {ch(x % 200), ch(y % 180), ch(120), alpha ? ch(128) : std::uint8_t{255}});
      }
    return b;
  };
  // Every colour bit is random under a full alpha, so there is no skew in byte frequencies or
  // repetition for a coder to use.
  auto white_noise = [](int w, int h) {
    Bitmap b(w, h);
    std::mt19937 rng(5);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.at(x, y) = 0xff000000u | (rng() & 0xffffffu);
    return b;
  };
  struct Case {
    const char* name;
    Bitmap image;
  } cases[] = {
      {"photo grain 1920x60", grain(1920, 60, 24, false)},
      {"photo grain 333x97 alpha", grain(333, 97, 24, true)},
      {"white noise 701x403", white_noise(701, 403)},
      {"1x300", grain(1, 300, 40, false)},
      {"300x1", grain(300, 1, 40, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes literals = encode_png(c.image, c.image.rect(), PngGrain::Literals);
    // The bound below allows 1 percent plus 100 bytes. For a small file the fixed part matters
    // most: 300 bytes from zlib allow 403.
    const Bytes zlib = encode_png(c.image, c.image.rect());
    std::string error;
    auto back = decode_image(literals.data(), literals.size(), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(*back == c.image);
    // Its code's table goes without run-length coding: up to 100 bytes more a band.
    EXPECT_LE(static_cast<double>(literals.size()), 1.01 * static_cast<double>(zlib.size()) + 100);
  }
}

// Real photographs from the test corpus: written back exact, and no larger
// than 1.3 times what libspng writes by default.
TEST(ImageIo, PngWritingOfRealPhotosIsCompact) {
  // A non-empty environment variable takes precedence over the path built in through the macro of
  // the same name. An unset or empty one falls back to the macro, and a missing corpus skips the
  // test instead of failing it.
  const char* env = std::getenv("PICTAVINE_TESTDATA");
  const fs::path corpus = env && *env ? env : PICTAVINE_TESTDATA;
  if (!fs::exists(corpus / "pillow")) GTEST_SKIP() << "corpus not found at " << corpus;
  for (const char* name :
       {"pillow/hopper.png", "pillow/hopper.jpg", "jpeg-decoder/reftest/mozilla/jpg-cmyk-2.jpg",
        "jpeg-decoder/reftest/mozilla/jpg-progressive.jpg"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto photo = load_image_file((corpus / name).string(), &error);
    ASSERT_TRUE(photo) << error;
    Bytes png = encode_png(*photo, photo->rect());
    // The JPEGs are compared as decoded: their loss lies before `photo`, so the PNG round trip
    // still has to be exact.
    auto back = decode_image(png.data(), png.size(), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(*back == *photo);
    const std::size_t reference = default_png_size(*photo);
    ASSERT_GT(reference, 0u);
    EXPECT_LE(static_cast<double>(png.size()), 1.3 * static_cast<double>(reference));
  }
}

TEST(ImageIo, DamagedAndOversizedPngsAreRefused) {
  Bitmap b = fixture();
  Bytes good = encode_png(b, b.rect());
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  Bytes bad_pixel_crc = good;
  // The IEND chunk that closes the file has no data and takes 12 bytes, so the byte before it, at
  // size - 13, ends the preceding chunk. Flipping one bit there leaves the pixel data intact and
  // only the checksum wrong.
  bad_pixel_crc[bad_pixel_crc.size() - 13] ^= 1;  // last byte of the IDAT's CRC
  struct Case {
    const char* name;
    Bytes bytes;
    bool too_large;
  } cases[] = {
      {"truncated", truncated, false},
      {"IDAT CRC", bad_pixel_crc, false},
      {"100000x100000", png_claiming(100000, 100000), true},
      {"32769x1", png_claiming(32769, 1), true},
      {"8193x8192", png_claiming(8193, 8192), true},
      {"0x1", png_claiming(0, 1), false},
  };
  // The claimed sizes carry a correct header CRC, so "too large" in the message shows that the
  // size itself was the reason. 8193 x 8192 is one column more than the 8192 x 8192 admitted by
  // the limits test below, and 100000 x 100000 does not fit in 32 bits. A zero width is refused
  // too, without a demand on the wording.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(decode_image(c.bytes.data(), c.bytes.size(), &error));
    EXPECT_FALSE(error.empty());
    if (c.too_large) {
      EXPECT_NE(error.find("too large"), std::string::npos) << error;
    }
  }
}

namespace {

// A chunk with its length and CRC.
Bytes png_chunk(const char* type, const Bytes& data) {
  // The 12 extra bytes are length, type and CRC, 4 each. The length counts the data alone, while
  // the CRC covers type and data but not the length. Empty data works, as IEND needs it: the CRC
  // then covers just the four type bytes.
  Bytes c(12 + data.size());
  put_be32(c.data(), static_cast<std::uint32_t>(data.size()));
  std::copy(type, type + 4, c.begin() + 4);
  std::copy(data.begin(), data.end(), c.begin() + 8);
  put_be32(&c[8 + data.size()], crc32(c.data() + 4, 4 + data.size()));
  return c;
}

// A zlib stream of `bytes` spaces, made piece by piece so the test never holds them all.
Bytes deflated_spaces(std::size_t bytes) {
  // Zeroing the struct leaves the allocator hooks null, which makes zlib use its own; they have to
  // be set before `deflateInit`.
  z_stream z{};
  deflateInit(&z, 9);
  const Bytes piece(1 << 20, ' ');
  Bytes out, buf(1 << 16);
  // The same 1 MiB piece is fed again and again, 100 times for 100 MiB. Only the last piece is
  // passed with `Z_FINISH`, which makes zlib write the end of the stream and its checksum.
  for (std::size_t left = bytes; left > 0 || z.avail_in > 0;) {
    std::size_t n = std::min(left, piece.size());
    z.next_in = const_cast<Bytef*>(piece.data());
    z.avail_in = static_cast<uInt>(n);
    left -= n;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled output buffer may mean that more is waiting, so `deflate` is called
    // again until it leaves room. By then it has consumed the whole piece, and `next_in` may be
    // pointed at the next one.
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      out.insert(out.end(), buf.data(), buf.data() + (buf.size() - z.avail_out));
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

// Text and colour-profile chunks that inflate to 100 MiB cost the picture
// nothing: it loads with its pixels and its transparency (tRNS, the one
// ancillary chunk that changes pixels, is kept), without inflating them.
TEST(ImageIo, PngWithHugeInflatingTextChunksLoadsWithoutThem) {
  const Bytes bomb = deflated_spaces(100u << 20);
  // Deflate shrinks by at most about 1032 to 1, which puts 100 MiB of spaces at a little over 100
  // KB. The bound leaves room above that and still proves that the file is tiny next to what it
  // inflates to.
  ASSERT_LT(bomb.size(), 200u << 10);  // small on disk, as such files are
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Takes a `std::string` built with an explicit length, because the chunk texts contain zero
  // bytes at which a plain C string would end.
  auto text = [](std::string head) { return Bytes(head.begin(), head.end()); };
  // Nine bytes go before the stream: the seven letters of the keyword, its terminating zero and
  // compression method 0.
  const Bytes ztxt = png_chunk("zTXt", cat({text(std::string("Comment\0\0", 9)), bomb}));
  // The 17-letter keyword and its zero are followed by the compression flag 1, method 0, and an
  // empty language tag and translated keyword, each just a zero: 22 bytes in all. With the flag at
  // 0 the data would count as plain text and nothing would need inflating.
  const Bytes itxt = png_chunk("iTXt", cat({text(std::string("XML:com.adobe.xmp\0\1\0\0\0", 22)), bomb}));
  const Bytes iccp = png_chunk("iCCP", cat({text(std::string("icc\0\0", 5)), bomb}));
  const Bytes plain = png_chunk("tEXt", text(std::string("Title\0a picture", 15)));
  // 2 x 1, palette: index 0 red made clear by tRNS, index 1 blue.
  const Bytes ihdr = png_chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 1, 8, 3, 0, 0, 0});
  const Bytes plte = png_chunk("PLTE", {255, 0, 0, 0, 0, 255});
  // tRNS may be shorter than the palette: its single byte sets index 0 to alpha 0, and index 1
  // stays opaque.
  const Bytes trns = png_chunk("tRNS", {0});
  // The leading 0 is the row's filter type, none; after it come the two pixels as palette indexes
  // 0 and 1.
  Bytes row = {0, 0, 1};
  Bytes idat_data(64);
  uLongf idat_size = idat_data.size();
  ASSERT_EQ(compress(idat_data.data(), &idat_size, row.data(), row.size()), Z_OK);
  idat_data.resize(idat_size);
  const Bytes idat = png_chunk("IDAT", idat_data), iend = png_chunk("IEND", {});

  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"zTXt before the pixels", cat({signature, ihdr, iccp, plte, ztxt, trns, idat, iend})},
      {"iTXt after the pixels", cat({signature, ihdr, plte, trns, plain, idat, itxt, ztxt, iend})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifndef _WIN32  // Windows has no getrusage; the pixels are checked all the same
    // `ru_maxrss` is a peak and never falls, so its growth across the decode shows memory that was
    // needed even for a moment. The allowance of 64 << 10 KiB is 64 MiB, less than a single
    // inflated chunk of 100 MiB would take.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
#endif
    std::string error;
    auto image = decode_image(c.file.data(), c.file.size(), &error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->rect(), (IntRect{0, 0, 2, 1}));
    EXPECT_EQ(image->get(0, 0).a, 0);
    EXPECT_EQ(image->get(1, 0), rgba_from_colour(kBlue));
#ifndef _WIN32
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 << 10) << "peak KiB grew by this much";
#endif
  }
}

// The default limits admit a 16384-pixel strip and an 8192 x 8192 picture;
// tighter limits are honoured.
TEST(ImageIo, LimitsAdmitLargePicturesAndHonourTighterOnes) {
  // Builds the file with libspng rather than the project's encoder, which the other tests see
  // writing RGB or RGBA. Rows are padded to whole bytes, so 8192 x 8192 takes 1024 * 8192 bytes,
  // or 8 MiB, before compression.
  auto grey_png = [](std::uint32_t w, std::uint32_t h) {
    // One-bit grey keeps even 8192 x 8192 small to build.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>((w + 7) / 8) * h, 0xAA);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = w, ihdr.height = h, ihdr.bit_depth = 1, ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    spng_set_ihdr(ctx, &ihdr);
    spng_encode_image(ctx, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t len = 0;
    int err = 0;
    auto* buf = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &len, &err));
    Bytes png(buf, buf + len);
    std::free(buf);
    spng_ctx_free(ctx);
    return png;
  };
  for (auto [w, h] : {std::pair{16384u, 1u}, std::pair{8192u, 8192u}}) {
    Bytes png = grey_png(w, h);
    std::string error;
    auto image = decode_image(png.data(), png.size(), &error);
    ASSERT_TRUE(image) << w << "x" << h << ": " << error;
    EXPECT_EQ(image->width(), static_cast<int>(w));
    EXPECT_EQ(image->height(), static_cast<int>(h));
    // The last row is looked at because a decode that stopped early would leave it unfilled. 0xAA
    // starts with the bits 1 and 0, so one-bit grey expands to white and then black.
    EXPECT_EQ(image->get(0, static_cast<int>(h) - 1), (Rgba{255, 255, 255, 255}));  // bits 1010...
    EXPECT_EQ(image->get(1, static_cast<int>(h) - 1), (Rgba{0, 0, 0, 255}));
  }
  Bytes png = grey_png(100, 10);
  std::string error;
  // The picture has a side of 100 and 1000 pixels, exactly the limits given, so both bounds are
  // inclusive. Lowering either one by 1 is enough for a refusal.
  EXPECT_TRUE(decode_image(png.data(), png.size(), &error, {100, 1000}));
  EXPECT_FALSE(decode_image(png.data(), png.size(), &error, {99, 1000}));
  EXPECT_FALSE(decode_image(png.data(), png.size(), &error, {100, 999}));
}

// ---- JPEG -----------------------------------------------------------------------

namespace {

// Compresses in memory at quality 95, as grey taken from the red channel or as RGB, and optionally
// in progressive scans. The call order is libjpeg's: the error manager before the struct is
// created, size and colour space before `jpeg_set_defaults`, and quality and progression after it,
// since the defaults would overwrite them.
Bytes jpeg_of(const Bitmap& b, bool grey, bool progressive = false) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  // A null pointer and size 0 tell `jpeg_mem_dest` to allocate the buffer itself and grow it as
  // needed. Both variables are final only after `jpeg_finish_compress`, and the buffer is then
  // freed here.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(b.width());
  cinfo.image_height = static_cast<JDIMENSION>(b.height());
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  Bytes row(static_cast<std::size_t>(b.width()) * 3);
  // `jpeg_write_scanlines` advances `next_scanline`, so the loop needs no counter of its own.
  // `row` has room for three bytes a pixel; grey uses the first third.
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < b.width(); ++x) {
      Rgba p = b.get(x, static_cast<int>(cinfo.next_scanline));
      if (grey)
        row[x] = p.r;
      else
        row[x * 3] = p.r, row[x * 3 + 1] = p.g, row[x * 3 + 2] = p.b;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes jpeg(out, out + size);
  std::free(out);
  return jpeg;
}

}  // namespace

TEST(ImageIo, JpegDecodesUprightInTheRightChannels) {
  Bitmap b(32, 16);
  b.fill(kBlue);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) b.set(x, y, rgba_from_colour(kRed));
  Bytes jpeg = jpeg_of(b, false);
  std::string error;
  auto image = decode_image(jpeg.data(), jpeg.size(), &error);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->rect(), b.rect());
  // JPEG is lossy and blurs colour around edges, so the samples lie away from the border of the
  // red block and the limits are loose. Swapped red and blue would still miss them by far.
  Rgba red = image->get(2, 2), blue = image->get(28, 12);
  EXPECT_GT(red.r, 200);
  EXPECT_LT(red.b, 60);
  EXPECT_GT(blue.b, 200);
  EXPECT_LT(blue.r, 60);
  EXPECT_EQ(blue.a, 255);

  // Greyscale comes out as equal channels.
  Bitmap grey(9, 9);
  grey.fill(0x808080);
  jpeg = jpeg_of(grey, true);
  image = decode_image(jpeg.data(), jpeg.size(), &error);
  ASSERT_TRUE(image) << error;
  Rgba g = image->get(4, 4);
  EXPECT_EQ(g.r, g.g);
  EXPECT_EQ(g.g, g.b);
  EXPECT_NEAR(g.r, 128, 2);
}

TEST(ImageIo, TruncatedJpegIsRefused) {
  Bytes jpeg = jpeg_of(photo_like(64, 64), false);
  // Cuts in the middle, near the end where almost the whole picture is present, and after three
  // bytes, where only the start marker and the first byte of the next marker remain.
  for (std::size_t keep : {jpeg.size() / 2, jpeg.size() - 40, std::size_t{3}}) {
    Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(keep));
    std::string error;
    EXPECT_FALSE(decode_image(cut.data(), cut.size(), &error)) << keep;
    EXPECT_FALSE(error.empty());
  }
}

// A file cut inside a scan and closed with an end-of-image marker, as a broken
// download "repaired" by another program leaves it: the rest would be made up.
TEST(ImageIo, JpegCutShortAndClosedWithAnEndMarkerIsRefused) {
  const Bitmap photo = photo_like(64, 64);
  for (bool progressive : {false, true}) {
    Bytes jpeg = jpeg_of(photo, false, progressive);
    std::vector<std::size_t> scans;  // where each scan's header starts
    // Looking for FF DA finds scan headers, since inside compressed scan data an FF byte is
    // followed by a stuffed 00 or a restart marker. A baseline file has one scan, a progressive
    // one several.
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
      if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scans.push_back(i);
    ASSERT_EQ(scans.size() > 1, progressive);
    // Inside the first scan, and inside the last one (all but refinements there).
    for (std::size_t scan : {scans.front(), scans.back()}) {
      // The last scan runs up to the 2-byte end marker, an earlier one up to the next scan header.
      // `scans[1]` is read only when there is a second scan: with just one, front and back are
      // equal and the first branch is taken. A scan from 600 to 3000 is cut at 1800.
      std::size_t end = scan == scans.back() ? jpeg.size() - 2 : scans[1];
      Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan + (end - scan) / 2));
      cut.push_back(0xFF);
      cut.push_back(0xD9);
      std::string error;
      EXPECT_FALSE(decode_image(cut.data(), cut.size(), &error)) << progressive << " " << scan;
      EXPECT_NE(error.find("premature end"), std::string::npos) << error;
    }
    // The whole file still loads.
    std::string error;
    // Confirms that the refusals above come from the cut and not from something in the file
    // itself.
    EXPECT_TRUE(decode_image(jpeg.data(), jpeg.size(), &error)) << error;
  }
}

// ---- GIF ------------------------------------------------------------------------

namespace {

// One frame to write, placed at `left`, `top` on the screen. `pixels` is in top-down order even
// when `interlaced` is set; `gif_of` does the reordering. The default for `transparent` means that
// no index is see-through.
struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparent = NO_TRANSPARENT_COLOR;
  std::vector<GifPixelType> pixels;  // width x height colour indexes, top row first
};

// Callback through which giflib writes. `UserData` is the pointer given to `EGifOpen`, here the
// output vector, and returning `n` reports that all bytes were taken.
int write_memory(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// A GIF whose palette is 0 black, 1 red, 2 green, 3 blue, with one frame.
Bytes gif_of(int screen_w, int screen_h, const GifFrame& f) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, write_memory, &err);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Selects GIF89a, the version that has graphics control extensions. It has to come before the
  // screen descriptor, because the header is written along with that.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, screen_w, screen_h, 8, 0, map);
  // The control block applies to the image that follows it, so it is written before the image
  // descriptor. Without a transparent index the file gets no such block.
  if (f.transparent != NO_TRANSPARENT_COLOR) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = f.transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
  }
  EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
  std::vector<int> order;
  if (f.interlaced) {
    // Interlaced rows are stored in four passes: every 8th from 0, every 8th from 4, every 4th
    // from 2 and every 2nd from 1. For 19 rows the order starts 0, 8, 16, 4, 12, 2, 6. giflib
    // writes lines in the order it is given them, so the sorting has to happen here.
    constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < f.height; y += kStep[pass]) order.push_back(y);
  } else {
    for (int y = 0; y < f.height; ++y) order.push_back(y);
  }
  for (int y : order) {
    std::vector<GifPixelType> line(f.pixels.begin() + y * f.width, f.pixels.begin() + (y + 1) * f.width);
    EGifPutLine(gif, line.data(), f.width);
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

}  // namespace

TEST(ImageIo, GifFirstFrameLandsOnTheScreenCanvas) {
  // Row y of the frame has colour 1 + y % 3, except index 0 on the diagonal.
  auto frame = [](int w, int h) {
    GifFrame f;
    f.width = w, f.height = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) f.pixels.push_back(static_cast<GifPixelType>(x == y ? 0 : 1 + y % 3));
    return f;
  };
  // Has to list the same colours in the same order as the map in `gif_of`, since the expected
  // pixels are looked up here by the frame's indexes.
  const Colour palette[] = {0x000000, kRed, kGreen, kBlue};
  struct Case {
    const char* name;
    int screen_w, screen_h;
    GifFrame f;
  } cases[] = {
      {"plain", 11, 11, frame(11, 11)},
      {"interlaced", 11, 19,
       [&] {
         auto f = frame(11, 19);
         f.interlaced = true;
         return f;
       }()},
      {"offset with transparency", 12, 12,
       [&] {
         auto f = frame(5, 7);
         f.left = 3, f.top = 2, f.transparent = 0;
         return f;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes gif = gif_of(c.screen_w, c.screen_h, c.f);
    std::string error;
    auto image = decode_image(gif.data(), gif.size(), &error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->rect(), (IntRect{0, 0, c.screen_w, c.screen_h}));
    for (int y = 0; y < c.screen_h; ++y)
      for (int x = 0; x < c.screen_w; ++x) {
        // Maps a screen pixel back into the frame; outside it the index is -1 and the canvas has
        // to be clear. In the offset case screen (3, 2) is frame (0, 0), index 0 and thus
        // transparent, while (4, 2) is frame (1, 0), index 1 and red.
        int fx = x - c.f.left, fy = y - c.f.top;
        bool inside = fx >= 0 && fy >= 0 && fx < c.f.width && fy < c.f.height;
        int index = inside ? c.f.pixels[static_cast<std::size_t>(fy * c.f.width + fx)] : -1;
        Rgba want = index < 0 || index == c.f.transparent ? Rgba{} : rgba_from_colour(palette[index]);
        ASSERT_EQ(image->get(x, y), want) << "at " << x << "," << y;
      }
  }
}

TEST(ImageIo, GifFrameReachingPastTheScreenIsClipped) {
  GifFrame f;
  f.width = 6, f.height = 6, f.left = 0, f.top = 0;
  f.pixels.assign(36, 1);
  // Written on a 6x6 screen, then the screen is shrunk to 4x3 in the header.
  Bytes gif = gif_of(6, 6, f);
  // The screen size follows the six signature bytes as two 16-bit numbers, low byte first: width
  // at 6, height at 8. The frame's own descriptor still says 6 x 6, so it now reaches past the
  // screen on the right and at the bottom.
  gif[6] = 4, gif[7] = 0, gif[8] = 3, gif[9] = 0;
  std::string error;
  auto image = decode_image(gif.data(), gif.size(), &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->rect(), (IntRect{0, 0, 4, 3}));
  EXPECT_EQ(image->get(3, 2), rgba_from_colour(kRed));

  // A screen of no pixels, and one over the limits, are refused.
  gif[6] = 0, gif[7] = 0;
  EXPECT_FALSE(decode_image(gif.data(), gif.size(), &error));
  // All four bytes at 0xff claim 65535 x 65535.
  gif[6] = 0xff, gif[7] = 0xff, gif[8] = 0xff, gif[9] = 0xff;
  EXPECT_FALSE(decode_image(gif.data(), gif.size(), &error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

// ---- Files ------------------------------------------------------------------------

// Windows: tests/platform/win32/win32_files_test.cpp checks the same refusals
// with its own kinds of files.
#ifndef _WIN32
TEST(ImageIo, LoadsRegularFilesAndLinksToThem) {
  TempDir dir;
  Bitmap b = fixture();
  write_file(dir / "a.png", encode_png(b, b.rect()));
  fs::create_symlink(dir / "a.png", dir / "link.png");
  for (const char* name : {"a.png", "link.png"}) {
    std::string error;
    auto image = load_image_file((dir / name).string(), &error);
    ASSERT_TRUE(image) << name << ": " << error;
    EXPECT_TRUE(*image == b);
  }
  DecodeLimits small;
  // The signature and the IHDR chunk alone exceed 10 bytes, so the file that just loaded is now
  // refused for its size on disk.
  small.max_file_bytes = 10;
  std::string error;
  EXPECT_FALSE(load_image_file((dir / "a.png").string(), &error, small));
}

// None of these may block or be read: each is refused at once with a reason.
TEST(ImageIo, NonPicturesAreRefusedWithoutBlocking) {
  TempDir dir;
  write_file(dir / "empty.png", {});
  write_file(dir / "text.png", {'h', 'e', 'l', 'l', 'o'});
  write_file(dir / "pic.bmp", {'B', 'M', 0, 0, 0, 0});
  fs::create_directory(dir / "folder.png");
  // Opening a pipe for reading normally waits until something opens it for writing, and nothing
  // here ever does. A loader that opened it that way would hang the test rather than fail it. The
  // link to the pipe checks that the kind of file is judged after following links.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  fs::create_symlink(dir / "gone.png", dir / "dangling.png");
  fs::create_symlink(dir / "pipe.png", dir / "to-pipe.png");
  for (const char* name : {"empty.png", "text.png", "pic.bmp", "folder.png", "pipe.png", "dangling.png",
                           "to-pipe.png", "missing.png"}) {
    std::string error;
    EXPECT_FALSE(load_image_file((dir / name).string(), &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

#endif

TEST(ImageIo, WritePngReplacesTheTargetWhole) {
  TempDir dir;
  fs::path target = dir / "out.png";
  Bitmap first = fixture(), second = photo_like(40, 30);
  std::string error;
  ASSERT_TRUE(write_png_file(target.string(), first, first.rect(), &error)) << error;
  // Writes over a file that already holds a different picture of another size; reading back
  // exactly `second` rules out a mixture of the two.
  ASSERT_TRUE(write_png_file(target.string(), second, second.rect(), &error)) << error;
  auto back = load_image_file(target.string(), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(*back == second);
  // Nothing but the target is left in the folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"out.png"});
}

TEST(ImageIo, FailedWritesLeaveGoodFilesAlone) {
  TempDir dir;
  Bitmap b = fixture();
  fs::path good = dir / "good.png";
  ASSERT_TRUE(write_png_file(good.string(), b, b.rect()));
  // Keeps the bytes rather than the decoded picture, so even a rewrite with the same pixels but
  // another encoding would be noticed after a failed write.
  const Bytes before = read_file(good);
  fs::create_directory(dir / "taken.png");

  struct Case {
    const char* name;
    fs::path target;
    IntRect rect;
  } cases[] = {
      {"folder is a file", good / "inside.png", b.rect()},  // fails even for root
      {"missing folder", dir / "nowhere" / "x.png", b.rect()},
      {"target is a folder", dir / "taken.png", b.rect()},
      {"nothing to write", good, {0, 0, 0, 0}},
  };
  // The last case aims at `good` itself with an empty rectangle, so the write has to fail before
  // the existing file is touched. The comparison runs after every case, since each could be the
  // one that does damage.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(write_png_file(c.target.string(), b, c.rect, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_file(good), before);
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"good.png", "taken.png"})) << "no temporary file left behind";
  EXPECT_TRUE(fs::is_empty(dir / "taken.png"));
}

// ---- Editing ------------------------------------------------------------------------

TEST(ImageIo, BackgroundColourBecomesTransparentEverywhere) {
  const Colour bg = 0x204060;
  Bitmap b(4, 3);
  b.fill(bg);
  b.set(1, 0, rgba_from_colour(kRed));
  b.set(2, 0, rgba_from_colour(bg ^ 0x010000));  // one step off in blue
  b.set(3, 1, rgba_from_colour(bg, 200));        // same colour, part transparent
  b.set(0, 1, rgba_from_colour(0x000000, 255));
  // The bottom-left pixel, here (0, 2), sets the colour to remove. Matches are cleared wherever
  // they are, connected to it or not, and regardless of their alpha, as the pixel with alpha 200
  // shows. The match is exact: a colour one step away stays.
  make_background_transparent(b);
  struct Case {
    int x, y;
    Rgba want;
  } cases[] = {
      {0, 2, {}},  // the bottom-left pixel itself
      {0, 0, {}},
      {3, 1, {}},
      {1, 0, rgba_from_colour(kRed)},
      {2, 0, rgba_from_colour(bg ^ 0x010000)},
      {0, 1, rgba_from_colour(0x000000)},
  };
  for (const Case& c : cases) EXPECT_EQ(b.get(c.x, c.y), c.want) << c.x << "," << c.y;

  Bitmap empty;
  make_background_transparent(empty);  // no bottom-left pixel: nothing to do, nothing to read
  EXPECT_TRUE(empty.empty());
}
