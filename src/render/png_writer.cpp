// PNG writing, straight onto zlib.
//
// libspng at its defaults (zlib level 6, all five filters tried on every row)
// takes some 200 ms for a 1024x720 photo and 115 ms for a window-like frame.
// Writing the file ourselves lets each kind of content get the filter and
// deflate setting that suits it, and lets bands of rows be deflated at once.
// Measured on 1024x720 frames, single-threaded, against libspng's defaults
// (RGBA) in size:
//   flat content (most pixels repeat their left neighbour: UI, drawings): no
//     filter at level 3, 1.13 times the size, 6 times faster. Filters break
//     the runs; level 1 comes out 1.32 times the size.
//   anything else: the UP filter, then per band of rows either
//   - zlib's run-length strategy, where the filtered bytes look like grain
//     (6 bits or more per byte, order 0) and hardly any 8-byte stretch repeats
//     within deflate's window: level 1's matcher would find nothing there at
//     twice the cost. 0.89 times the size of a grainy frame, 8 times faster.
//   - level 1 otherwise: smooth photos, photos with panels or text on them,
//     repeated pictures, where runs alone would come out up to 1.4 times the
//     size. 0.95 to 1.0 times the size, about 4 times faster.
//
// The filtered rows are cut into bands of a fixed size that depends only on
// the picture, each deflated on its own (any thread) into raw deflate ending
// byte-aligned, and the bands joined under one zlib header with the Adler-32s
// combined. That is one valid zlib stream, and the same bytes for any number
// of threads. Each band goes into its own IDAT chunk.

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "render/image_codecs.h"
#include "render/parallel.h"

namespace render::codec {

namespace {

// Filtered bytes per band: large enough that restarting the dictionary costs
// little, small enough that a 1024x720 frame makes bands for every core.
constexpr std::size_t kBandBytes = 128u << 10;
// Band b is done by whichever parallel_rows range holds row b * kRowsPerBand,
// so that ranges of several rows still map onto whole bands.
constexpr int kRowsPerBand = 16;

struct Content {
  bool opaque = true;  // every pixel of the rectangle has alpha 255
  bool flat = false;   // most pixels repeat their left neighbour
};

constexpr int kFlatLevel = 3;

// Whether run-length coding alone does as well as deflate's matcher on these
// filtered bytes: they carry 6 bits or more per byte taken one by one, and
// under 1/32 of them begin 8-byte stretches seen within the last 32 KiB.
bool runs_suffice(const std::uint8_t* p, std::size_t n) {
  std::uint32_t hist[4][256] = {};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) ++hist[0][p[i]], ++hist[1][p[i + 1]], ++hist[2][p[i + 2]], ++hist[3][p[i + 3]];
  for (; i < n; ++i) ++hist[0][p[i]];
  double bits = 0;
  for (int v = 0; v < 256; ++v) {
    const std::uint32_t c = hist[0][v] + hist[1][v] + hist[2][v] + hist[3][v];
    if (c) bits -= c * std::log2(static_cast<double>(c) / static_cast<double>(n));
  }
  if (bits < 6.0 * static_cast<double>(n)) return false;

  // Every position goes into the table, every 4th asks whether the 8 bytes
  // there were seen before: a stretch repeated at any distance is caught.
  // No branches on the bytes: these would be mispredicted half the time.
  constexpr int kHashBits = 14;
  constexpr std::size_t kWindow = 32768;
  std::vector<std::uint32_t> seen(1u << kHashBits, 0);
  std::size_t asked = 0, repeated = 0;
  for (std::size_t j = 0; j + 8 <= n; ++j) {
    std::uint64_t v;
    std::memcpy(&v, p + j, 8);
    const std::uint32_t h = (static_cast<std::uint32_t>(v) * 2654435761u) >> (32 - kHashBits);
    if (j % 4 == 0) {
      const std::size_t c = seen[h];
      std::uint64_t w;
      std::memcpy(&w, p + c, 8);
      repeated += (w == v) & (j - c - 1 < kWindow);  // c < j, at most 32 KiB back
      ++asked;
    }
    seen[h] = static_cast<std::uint32_t>(j);
  }
  return repeated * 32 < asked;
}

Content survey(const Bitmap& image, IntRect r) {
  Content c;
  if (r.x < 0 || r.y < 0 || r.x + r.w > image.width() || r.y + r.h > image.height()) c.opaque = false;
  IntRect in{std::max(r.x, 0), std::max(r.y, 0), 0, 0};
  in.w = std::min(r.x + r.w, image.width()) - in.x;
  in.h = std::min(r.y + r.h, image.height()) - in.y;
  if (in.empty()) return {false, true};
  std::uint64_t repeats = 0;
  std::uint32_t alpha_and = 0xff000000u;
  for (int y = in.y; y < in.y + in.h; ++y) {
    const std::uint32_t* row = image.row(y) + in.x;
    alpha_and &= row[0];
    for (int x = 1; x < in.w; ++x) {
      alpha_and &= row[x];
      repeats += row[x] == row[x - 1];
    }
  }
  c.opaque = c.opaque && alpha_and == 0xff000000u;
  c.flat = repeats * 2 >= static_cast<std::uint64_t>(in.w) * in.h;
  return c;
}

// A row of an opaque picture as R, G, B bytes: premultiplied equals straight.
void opaque_row_to_rgb(const std::uint32_t* src, int w, std::uint8_t* out) {
  for (int x = 0; x < w; ++x, out += 3) {
    out[0] = static_cast<std::uint8_t>(src[x] >> 16);
    out[1] = static_cast<std::uint8_t>(src[x] >> 8);
    out[2] = static_cast<std::uint8_t>(src[x]);
  }
}

// A row as straight R, G, B, A bytes; pixels outside the bitmap are transparent.
void row_to_rgba(const Bitmap& image, int x0, int y, int w, std::uint8_t* out) {
  std::fill(out, out + static_cast<std::size_t>(w) * 4, 0);
  if (y < 0 || y >= image.height()) return;
  const std::uint32_t* src = image.row(y);
  for (int x = std::max(x0, 0); x < std::min(x0 + w, image.width()); ++x) {
    Rgba p = unpremultiply(src[x]);
    std::uint8_t* o = out + static_cast<std::size_t>(x - x0) * 4;
    o[0] = p.r, o[1] = p.g, o[2] = p.b, o[3] = p.a;
  }
}

std::uint8_t* put_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24), p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8), p[3] = static_cast<std::uint8_t>(v);
  return p + 4;
}

// Writes a chunk's length and type; returns where its data goes.
std::uint8_t* begin_chunk(std::uint8_t* p, const char type[4], std::size_t n) {
  p = put_be32(p, static_cast<std::uint32_t>(n));
  std::memcpy(p, type, 4);
  return p + 4;
}

// Ends a chunk whose type and data lie in [start, end): appends their CRC.
std::uint8_t* end_chunk(std::uint8_t* start, std::uint8_t* end) {
  return put_be32(end, static_cast<std::uint32_t>(crc32(0, start, static_cast<uInt>(end - start))));
}

// One band of rows, deflated.
struct Band {
  std::vector<std::uint8_t> data;  // raw deflate, byte-aligned at its end
  uLong adler = 0;                 // of the band's filtered bytes
  uLong crc = 0;                   // of `data`
  bool ok = false;
};

class Writer {
 public:
  Writer(const Bitmap& image, IntRect r, const Content& content)
      : m_image(image), m_r(r), m_opaque(content.opaque), m_flat(content.flat) {
    m_pixel_bytes = static_cast<std::size_t>(r.w) * (m_opaque ? 3 : 4);
    m_stride = m_pixel_bytes + 1;
    m_band_rows =
        static_cast<int>(std::clamp<std::size_t>(kBandBytes / m_stride, 1, static_cast<std::size_t>(r.h)));
    m_bands.resize(static_cast<std::size_t>((r.h + m_band_rows - 1) / m_band_rows));
  }

  bool run() {
    const int count = static_cast<int>(m_bands.size());
    parallel_rows(
        0, count * kRowsPerBand, static_cast<long long>(m_r.w) * m_r.h, [this, count](int a, int b) {
          for (int k = (a + kRowsPerBand - 1) / kRowsPerBand; k < count && k * kRowsPerBand < b; ++k)
            deflate_band(k);
        });
    return std::all_of(m_bands.begin(), m_bands.end(), [](const Band& b) { return b.ok; });
  }

  std::vector<std::uint8_t> png() const {
    std::size_t total = 8 + (12 + 13) + 12 + 2 + 4;
    for (const Band& b : m_bands) total += 12 + b.data.size();
    std::vector<std::uint8_t> out(total);
    std::uint8_t* p = out.data();
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::memcpy(p, kSignature, 8);
    p += 8;

    std::uint8_t* start = p + 4;
    p = begin_chunk(p, "IHDR", 13);
    p = put_be32(p, static_cast<std::uint32_t>(m_r.w));
    p = put_be32(p, static_cast<std::uint32_t>(m_r.h));
    *p++ = 8;                      // bits per channel
    *p++ = m_opaque ? 2 : 6;       // RGB or RGBA
    *p++ = 0, *p++ = 0, *p++ = 0;  // deflate, adaptive filters, not interlaced
    p = end_chunk(start, p);

    // zlib header for a 32 KiB window; the level bits only inform readers.
    unsigned header = (0x78u << 8) | ((m_flat ? 1u : 0u) << 6);
    header += 31 - header % 31;
    uLong adler = adler32(0, nullptr, 0);
    for (std::size_t k = 0; k < m_bands.size(); ++k) {
      const Band& b = m_bands[k];
      const bool first = k == 0, last = k + 1 == m_bands.size();
      adler = first ? b.adler
                    : adler32_combine(adler, b.adler, static_cast<z_off_t>(band_bytes(static_cast<int>(k))));
      start = p + 4;
      p = begin_chunk(p, "IDAT", (first ? 2 : 0) + b.data.size() + (last ? 4 : 0));
      if (first) *p++ = static_cast<std::uint8_t>(header >> 8), *p++ = static_cast<std::uint8_t>(header);
      // The band's own CRC saves running over its data again.
      uLong crc = crc32(0, start, static_cast<uInt>(p - start));
      if (!b.data.empty()) std::memcpy(p, b.data.data(), b.data.size());
      p += b.data.size();
      crc = crc32_combine(crc, b.crc, static_cast<z_off_t>(b.data.size()));
      if (last) {
        p = put_be32(p, static_cast<std::uint32_t>(adler));
        crc = crc32(crc, p - 4, 4);
      }
      p = put_be32(p, static_cast<std::uint32_t>(crc));
    }
    start = p + 4;
    p = begin_chunk(p, "IEND", 0);
    end_chunk(start, p);
    return out;
  }

 private:
  int band_y0(int k) const { return k * m_band_rows; }
  int band_y1(int k) const { return std::min((k + 1) * m_band_rows, m_r.h); }
  std::size_t band_bytes(int k) const { return static_cast<std::size_t>(band_y1(k) - band_y0(k)) * m_stride; }

  void pixel_row(int y, std::uint8_t* out) const {
    if (m_opaque)
      opaque_row_to_rgb(m_image.row(m_r.y + y) + m_r.x, m_r.w, out);
    else
      row_to_rgba(m_image, m_r.x, m_r.y + y, m_r.w, out);
  }

  void deflate_band(int k) {
    Band& band = m_bands[static_cast<std::size_t>(k)];
    const int y0 = band_y0(k), y1 = band_y1(k);
    const std::size_t n = band_bytes(k);
    // Left uninitialised: every byte is written below (new[] rather than
    // make_unique_for_overwrite, which not every standard library has yet).
    std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[n]);
    for (int y = y0; y < y1; ++y) {
      std::uint8_t* row = rows.get() + static_cast<std::size_t>(y - y0) * m_stride;
      row[0] = !m_flat ? 2 : 0;
      pixel_row(y, row + 1);
    }
    if (!m_flat) {
      // Bottom row first, so that each row still has its raw neighbour above;
      // the band's top row takes the last row of the band before.
      for (int y = y1 - 1; y > y0; --y) {
        std::uint8_t* row = rows.get() + static_cast<std::size_t>(y - y0) * m_stride + 1;
        up_filter(row, row - m_stride);
      }
      if (y0 > 0) {
        std::unique_ptr<std::uint8_t[]> above(new std::uint8_t[m_pixel_bytes]);
        pixel_row(y0 - 1, above.get());
        up_filter(rows.get() + 1, above.get());
      }
    }
    band.adler = adler32(adler32(0, nullptr, 0), rows.get(), static_cast<uInt>(n));

    z_stream z{};
    // A raw stream: the one zlib header and checksum are written around all bands.
    const bool runs = !m_flat && runs_suffice(rows.get(), n);
    const int level = m_flat ? kFlatLevel : 1;
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, runs ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK) return;
    std::vector<std::uint8_t> out(deflateBound(&z, n) + 16);
    z.next_in = rows.get();
    z.avail_in = static_cast<uInt>(n);
    const bool last = k + 1 == static_cast<int>(m_bands.size());
    // Every band but the last ends on a byte boundary without a final block,
    // so that the next band's blocks can follow it directly.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    bool done = false;
    while (!done) {
      if (z.total_out == out.size()) out.resize(out.size() * 2);
      z.next_out = out.data() + z.total_out;
      z.avail_out = static_cast<uInt>(out.size() - z.total_out);
      const int rc = deflate(&z, flush);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
      done = last ? rc == Z_STREAM_END : z.avail_out != 0;
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    if (!done) return;
    out.shrink_to_fit();  // every band is kept until the file is assembled
    band.data = std::move(out);
    band.crc = crc32(0, band.data.data(), static_cast<uInt>(band.data.size()));
    band.ok = true;
  }

  void up_filter(std::uint8_t* row, const std::uint8_t* above) const {
    for (std::size_t i = 0; i < m_pixel_bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] - above[i]);
  }

  const Bitmap& m_image;
  const IntRect m_r;
  const bool m_opaque;
  const bool m_flat;
  std::size_t m_pixel_bytes = 0, m_stride = 0;
  int m_band_rows = 1;
  std::vector<Band> m_bands;
};

}  // namespace

std::vector<std::uint8_t> encode_png(const Bitmap& image, IntRect r, std::string* error) {
  if (r.empty()) {
    refuse(error, "PNG: nothing to write (empty rectangle)");
    return {};
  }
  Writer writer(image, r, survey(image, r));
  if (!writer.run()) {
    refuse(error, "PNG encode: out of memory");
    return {};
  }
  return writer.png();
}

}  // namespace render::codec
