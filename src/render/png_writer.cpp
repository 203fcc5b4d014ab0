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
//
// A band's bytes depend only on its rows, the row above it and the survey of
// the whole rectangle. So a cache (PngEncodeCache) that keeps the pixels and
// the bands of the last encode lets the next encode of the same picture
// deflate only the bands whose rows changed: after a sketch line, the bands
// the line crosses. The file comes out as a fresh encode would write it.

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "render/filters/simd.h"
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
  bool operator==(const Content&) const = default;
};

constexpr int kFlatLevel = 3;

// runs_suffice's table of where each 8-byte stretch was seen last.
constexpr int kHashBits = 14;

// Whether run-length coding alone does as well as deflate's matcher on these
// filtered bytes: they carry 6 bits or more per byte taken one by one, and
// under 1/32 of them begin 8-byte stretches seen within the last 32 KiB.
// `seen` is scratch space for the second test; `counts` gets how often each byte value occurs.
bool runs_suffice(const std::uint8_t* p, std::size_t n, std::vector<std::uint32_t>& seen,
                  std::uint32_t counts[256]) {
  std::uint32_t hist[4][256] = {};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) ++hist[0][p[i]], ++hist[1][p[i + 1]], ++hist[2][p[i + 2]], ++hist[3][p[i + 3]];
  for (; i < n; ++i) ++hist[0][p[i]];
  double bits = 0;
  for (int v = 0; v < 256; ++v) {
    const std::uint32_t c = counts[v] = hist[0][v] + hist[1][v] + hist[2][v] + hist[3][v];
    if (c) bits -= c * std::log2(static_cast<double>(c) / static_cast<double>(n));
  }
  if (bits < 6.0 * static_cast<double>(n)) return false;

  // Every position goes into the table, every 4th asks whether the 8 bytes
  // there were seen before: a stretch repeated at any distance is caught.
  // No branches on the bytes: these would be mispredicted half the time.
  constexpr std::size_t kWindow = 32768;
  seen.assign(std::size_t{1} << kHashBits, 0);
  if (n < 8) return false;  // nothing to ask: no evidence for runs
  // The answer is known as soon as the repeats reach 1/32 of every ask there will be.
  const std::size_t asks = (n - 8) / 4 + 1;
  std::size_t repeated = 0;
  auto hash = [](std::uint64_t v) {
    return (static_cast<std::uint32_t>(v) * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](std::size_t j) {
    std::uint64_t v;
    std::memcpy(&v, p + j, 8);
    seen[hash(v)] = static_cast<std::uint32_t>(j);
  };
  std::size_t j = 0;
  for (; j + 8 <= n; j += 4) {
    std::uint64_t v;
    std::memcpy(&v, p + j, 8);
    const std::uint32_t h = hash(v);
    const std::size_t c = seen[h];
    std::uint64_t w;
    std::memcpy(&w, p + c, 8);
    repeated += (w == v) & (j - c - 1 < kWindow);  // c < j, at most 32 KiB back
    seen[h] = static_cast<std::uint32_t>(j);
    if (j + 12 > n) break;  // no ask follows: the positions after this one are never looked up
    insert(j + 1), insert(j + 2), insert(j + 3);
    if ((j & 4095) == 0 && repeated * 32 >= asks) return false;
  }
  return repeated * 32 < asks;
}

// One row's part of the survey.
struct RowSurvey {
  std::uint32_t repeats = 0;  // pixels equal to their left neighbour
  bool opaque = true;         // every pixel has alpha 255
};

RowSurvey survey_row(const std::uint32_t* row, int w) {
  std::uint32_t alpha_and = 0xff000000u & row[0];
  std::uint32_t repeats = 0;
  for (int x = 1; x < w; ++x) {
    alpha_and &= row[x];
    repeats += row[x] == row[x - 1];
  }
  return {repeats, alpha_and == 0xff000000u};
}

// The part of r that lies in the image: only its pixels are surveyed.
IntRect inside(const Bitmap& image, IntRect r) {
  IntRect in{std::max(r.x, 0), std::max(r.y, 0), 0, 0};
  in.w = std::min(r.x + r.w, image.width()) - in.x;
  in.h = std::min(r.y + r.h, image.height()) - in.y;
  return in;
}

// The whole rectangle's survey from its rows inside the image (rows[y - in.y]).
Content sum_survey(const Bitmap& image, IntRect r, const std::vector<RowSurvey>& rows) {
  const IntRect in = inside(image, r);
  if (in.empty()) return {false, true};
  Content c;
  c.opaque = r.x >= 0 && r.y >= 0 && r.x + r.w <= image.width() && r.y + r.h <= image.height();
  std::uint64_t repeats = 0;
  for (const RowSurvey& s : rows) repeats += s.repeats, c.opaque = c.opaque && s.opaque;
  c.flat = repeats * 2 >= static_cast<std::uint64_t>(in.w) * in.h;
  return c;
}

std::vector<RowSurvey> survey_rows(const Bitmap& image, IntRect r) {
  const IntRect in = inside(image, r);
  std::vector<RowSurvey> rows(static_cast<std::size_t>(std::max(in.h, 0)));
  if (in.empty()) return rows;
  for (int y = in.y; y < in.y + in.h; ++y)
    rows[static_cast<std::size_t>(y - in.y)] = survey_row(image.row(y) + in.x, in.w);
  return rows;
}

// A row of an opaque picture as R, G, B bytes: premultiplied equals straight.
// Each pixel is stored as 4 bytes, the 4th overwritten by the next pixel's:
// `out` has room for one byte past the row.
void opaque_row_to_rgb(const std::uint32_t* src, int w, std::uint8_t* out) {
  for (int x = 0; x < w; ++x, out += 3) {
    const std::uint32_t p = src[x];
    // Bytes R, G, B, 0 in memory order.
    const std::uint32_t rgb = ((p >> 16) & 0xffu) | (p & 0xff00u) | ((p & 0xffu) << 16);
    std::memcpy(out, &rgb, 4);
  }
}

// A row as straight R, G, B, A bytes; pixels outside the bitmap are transparent.
void row_to_rgba(const Bitmap& image, int x0, int y, int w, std::uint8_t* out) {
  std::fill(out, out + static_cast<std::size_t>(w) * 4, 0);
  if (y < 0 || y >= image.height()) return;
  const std::uint32_t* src = image.row(y);
  for (int x = std::max(x0, 0); x < std::min(x0 + w, image.width()); ++x) {
    const std::uint32_t px = src[x];
    std::uint8_t* o = out + static_cast<std::size_t>(x - x0) * 4;
    // Transparent and opaque pixels need no division.
    if (px >> 24 == 0) continue;
    if (px >> 24 == 255) {
      o[0] = static_cast<std::uint8_t>(px >> 16), o[1] = static_cast<std::uint8_t>(px >> 8);
      o[2] = static_cast<std::uint8_t>(px), o[3] = 255;
      continue;
    }
    const Rgba p = unpremultiply(px);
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

// How a rectangle of a given content is cut into bands and filtered.
struct Layout {
  Layout(IntRect rect, Content c, PngGrain how) : r(rect), opaque(c.opaque), flat(c.flat), grain(how) {
    pixel_bytes = static_cast<std::size_t>(r.w) * (opaque ? 3 : 4);
    stride = pixel_bytes + 1;
    band_rows =
        static_cast<int>(std::clamp<std::size_t>(kBandBytes / stride, 1, static_cast<std::size_t>(r.h)));
    bands = (r.h + band_rows - 1) / band_rows;
  }
  int y0(int k) const { return k * band_rows; }
  int y1(int k) const { return std::min((k + 1) * band_rows, r.h); }
  std::size_t bytes(int k) const { return static_cast<std::size_t>(y1(k) - y0(k)) * stride; }

  IntRect r;
  bool opaque, flat;
  PngGrain grain;
  std::size_t pixel_bytes = 0, stride = 0;
  int band_rows = 1, bands = 0;
};

// What deflating a band needs, handed from band to band on one thread, so
// that buffers and deflate's state are made once per thread, not per band.
struct Scratch {
  Scratch() = default;
  Scratch(const Scratch&) = delete;  // a z_stream must stay where it was made
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    for (Stream& s : streams)
      if (s.ready) deflateEnd(&s.z);
  }
  // A raw deflate stream at `level` and `strategy`, fresh as from deflateInit2.
  z_stream* stream(int level, int strategy) {
    Stream& s = streams[level == kFlatLevel ? 0 : strategy == Z_RLE ? 1 : 2];
    if (s.ready) return deflateReset(&s.z) == Z_OK ? &s.z : nullptr;
    if (deflateInit2(&s.z, level, Z_DEFLATED, -15, 9, strategy) != Z_OK) return nullptr;
    s.ready = true;
    return &s.z;
  }
  // Room for n bytes; left uninitialised: every byte is written before it is read.
  static std::uint8_t* room(std::unique_ptr<std::uint8_t[]>& buf, std::size_t& size, std::size_t n) {
    if (size < n) buf.reset(new std::uint8_t[n]), size = n;
    return buf.get();
  }

  struct Stream {
    z_stream z{};
    bool ready = false;
  };
  Stream streams[3];
  std::unique_ptr<std::uint8_t[]> rows, above, out;
  std::size_t rows_size = 0, above_size = 0, out_size = 0;
  std::vector<std::uint32_t> seen;
};

// Scratch for the threads of one encode.
class ScratchPool {
 public:
  std::unique_ptr<Scratch> take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_free.empty()) return std::make_unique<Scratch>();
    std::unique_ptr<Scratch> s = std::move(m_free.back());
    m_free.pop_back();
    return s;
  }
  void give(std::unique_ptr<Scratch> s) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(std::move(s));
  }

 private:
  std::mutex m_mutex;
  std::vector<std::unique_ptr<Scratch>> m_free;
};

#if PICTAVINE_SIMD_X86
// Adler-32 of `n` bytes continuing `*adler` (RFC 1950, 9), 32 bytes a step in
// 32 lanes: each lane sums its bytes, and a second sum adds up every step's
// lane sums; the sum weighted by distance from the end follows from the two.
PICTAVINE_KERNEL void adler_lanes(const std::uint8_t* p, std::size_t n, std::uint32_t* adler) {
  constexpr std::uint32_t kMod = 65521;
  typedef std::uint32_t Lanes __attribute__((vector_size(32)));
  std::uint64_t a = *adler & 0xffffu, b = *adler >> 16;
  while (n >= 32) {
    // 173 steps (5536 bytes) at most, so that no lane's sum of sums passes 32 bits.
    const std::size_t steps = std::min<std::size_t>(n / 32, 173);
    Lanes sum[4] = {}, sums[4] = {};
    for (std::size_t s = 0; s < steps; ++s, p += 32)
      for (int q = 0; q < 4; ++q) {
        Lanes x;
        for (int j = 0; j < 8; ++j) x[j] = p[8 * q + j];
        sum[q] += x;
        sums[q] += sum[q];
      }
    const std::uint64_t k = steps * 32;
    std::uint64_t all = 0, of_sums = 0, by_lane = 0;
    for (int q = 0; q < 4; ++q)
      for (int j = 0; j < 8; ++j) {
        all += sum[q][j], of_sums += sums[q][j];
        by_lane += static_cast<std::uint64_t>(8 * q + j) * sum[q][j];
      }
    // Each byte counts once for every byte from it to the block's end.
    b = (b + k * a + 32 * of_sums - by_lane) % kMod;
    a = (a + all) % kMod;
    n -= static_cast<std::size_t>(k);
  }
  for (; n > 0; --n) a = (a + *p++) % kMod, b = (b + a) % kMod;
  *adler = static_cast<std::uint32_t>(b << 16 | a);
}
#endif

// Adler-32 of a band's filtered bytes: in lanes where the processor has
// vectors of 8 words, else zlib's.
uLong checksum(const std::uint8_t* p, std::size_t n) {
#if PICTAVINE_SIMD_X86
  if (simd::level() >= simd::Level::kAvx2) {
    std::uint32_t adler = 1;
    simd::run<adler_lanes>(p, n, &adler);
    return adler;
  }
#endif
  return adler32(adler32(0, nullptr, 0), p, static_cast<uInt>(n));
}

void up_filter(std::uint8_t* row, const std::uint8_t* above, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] - above[i]);
}

void pixel_row(const Bitmap& image, const Layout& l, int y, std::uint8_t* out) {
  if (l.opaque)
    opaque_row_to_rgb(image.row(l.r.y + y) + l.r.x, l.r.w, out);
  else
    row_to_rgba(image, l.r.x, l.r.y + y, l.r.w, out);
}

// ---- Our coder of literals ------------------------------------------------
// One deflate block with its own Huffman code (RFC 1951, 3.2.7) holding every
// byte as a literal: all that zlib's run-length strategy finds in grain, where
// runs are rare, at a fifth of its time: a band of 1920-pixel rows of a
// photo's grain takes 0.2 against 1.15 ms, and a sketch's 1920x1080 canvas
// of a photo comes out 0.5 % larger.

// Bits into bytes, the first bit the lowest.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) : m_start(out), m_out(out) {}
  // The lowest `n` (at most 32) bits of `bits`.
  void put(std::uint32_t bits, int n) {
    m_acc |= static_cast<std::uint64_t>(bits) << m_n;
    m_n += n;
    if (m_n >= 32) {
      const std::uint32_t low = static_cast<std::uint32_t>(m_acc);
      for (int i = 0; i < 4; ++i) *m_out++ = static_cast<std::uint8_t>(low >> (8 * i));
      m_acc >>= 32, m_n -= 32;
    }
  }
  // Pads to a whole byte; returns the bytes written.
  std::size_t align() {
    for (; m_n > 0; m_n -= std::min(m_n, 8)) *m_out++ = static_cast<std::uint8_t>(m_acc), m_acc >>= 8;
    m_n = 0;
    return static_cast<std::size_t>(m_out - m_start);
  }

 private:
  std::uint8_t* m_start;
  std::uint8_t* m_out;
  std::uint64_t m_acc = 0;
  int m_n = 0;
};

// The code lengths of a Huffman code for `freq` (0: symbol unused), none
// longer than `limit`: where the best code is longer, the counts are halved
// (used symbols kept) until it is not. Two or more symbols must be used.
void huffman_lengths(const std::uint32_t* freq, int count, int limit, std::uint8_t* len) {
  std::vector<std::uint32_t> f(freq, freq + count);
  std::vector<int> leaves;
  for (int i = 0; i < count; ++i)
    if (f[static_cast<std::size_t>(i)]) leaves.push_back(i);
  const int m = static_cast<int>(leaves.size());
  std::vector<std::uint64_t> w(static_cast<std::size_t>(2 * m));
  std::vector<int> parent(static_cast<std::size_t>(2 * m)), depth(static_cast<std::size_t>(2 * m));
  for (;;) {
    std::sort(leaves.begin(), leaves.end(), [&](int a, int b) {
      return f[static_cast<std::size_t>(a)] != f[static_cast<std::size_t>(b)]
                 ? f[static_cast<std::size_t>(a)] < f[static_cast<std::size_t>(b)]
                 : a < b;
    });
    for (int k = 0; k < m; ++k)
      w[static_cast<std::size_t>(k)] = f[static_cast<std::size_t>(leaves[static_cast<std::size_t>(k)])];
    // Two queues: the leaves by weight, and the joined nodes, which come out in weight order.
    int leaf = 0, joined = m;
    auto lightest = [&](int made) {
      if (leaf < m &&
          (joined >= made || w[static_cast<std::size_t>(leaf)] <= w[static_cast<std::size_t>(joined)]))
        return leaf++;
      return joined++;
    };
    for (int made = m; made < 2 * m - 1; ++made) {
      const int a = lightest(made), b = lightest(made);
      w[static_cast<std::size_t>(made)] = w[static_cast<std::size_t>(a)] + w[static_cast<std::size_t>(b)];
      parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(b)] = made;
    }
    // A node's parent comes after it: from the root down, each is one deeper than its parent.
    depth[static_cast<std::size_t>(2 * m - 2)] = 0;
    int longest = 0;
    for (int k = 2 * m - 3; k >= 0; --k) {
      depth[static_cast<std::size_t>(k)] =
          depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(k)])] + 1;
      if (k < m) longest = std::max(longest, depth[static_cast<std::size_t>(k)]);
    }
    if (longest <= limit) break;
    for (std::uint32_t& x : f)
      if (x) x = (x >> 1) | 1;
  }
  std::fill(len, len + count, 0);
  for (int k = 0; k < m; ++k)
    len[leaves[static_cast<std::size_t>(k)]] = static_cast<std::uint8_t>(depth[static_cast<std::size_t>(k)]);
}

// The canonical codes for these lengths (RFC 1951, 3.2.2), bit-reversed as the
// stream sends them.
void canonical_codes(const std::uint8_t* len, int count, std::uint32_t* code) {
  int per_length[16] = {};
  for (int i = 0; i < count; ++i) ++per_length[len[i]];
  per_length[0] = 0;
  std::uint32_t next[16] = {};
  std::uint32_t c = 0;
  for (int bits = 1; bits < 16; ++bits)
    next[bits] = c = (c + static_cast<std::uint32_t>(per_length[bits - 1])) << 1;
  for (int i = 0; i < count; ++i) {
    if (!len[i]) continue;
    const std::uint32_t v = next[len[i]]++;
    std::uint32_t r = 0;
    for (int b = 0; b < len[i]; ++b) r |= ((v >> b) & 1u) << (len[i] - 1 - b);
    code[i] = r;
  }
}

// Stored blocks of `n` bytes, ending on a byte boundary; the last one final when `last`.
std::size_t stored_blocks(const std::uint8_t* in, std::size_t n, bool last, std::uint8_t* out) {
  std::uint8_t* p = out;
  std::size_t done = 0;
  do {
    const std::size_t part = std::min<std::size_t>(n - done, 65535);
    *p++ = last && done + part == n ? 1 : 0;  // final or not, stored, padded to the byte
    p[0] = static_cast<std::uint8_t>(part), p[1] = static_cast<std::uint8_t>(part >> 8);
    p[2] = static_cast<std::uint8_t>(~part), p[3] = static_cast<std::uint8_t>(~part >> 8);
    std::memcpy(p + 4, in + done, part);
    p += 4 + part;
    done += part;
  } while (done < n);
  return static_cast<std::size_t>(p - out);
}

// The most deflate_literals writes for `n` bytes.
std::size_t literals_bound(std::size_t n) { return n + n / 8 + 1024; }

// Raw deflate of `n` bytes (at least 1) as literals, ending on a byte
// boundary: the final block when `last`, else followed by an empty stored
// block, as zlib's sync flush ends a band. `counts` says how often each byte
// value occurs. Returns the bytes written.
std::size_t deflate_literals(const std::uint8_t* in, std::size_t n, const std::uint32_t counts[256],
                             bool last, std::uint8_t* out) {
  constexpr int kEnd = 256, kLiterals = 257;
  std::uint32_t freq[kLiterals];
  std::copy_n(counts, 256, freq);
  freq[kEnd] = 1;
  std::uint8_t len[kLiterals];
  huffman_lengths(freq, kLiterals, 15, len);
  std::uint64_t coded_bits = 0;
  for (int v = 0; v < 256; ++v) coded_bits += static_cast<std::uint64_t>(freq[v]) * len[v];
  // Where the code would not beat the plain bytes with its table, they go stored.
  if (coded_bits / 8 + 320 >= n) return stored_blocks(in, n, last, out);

  BitWriter bits(out);
  bits.put(last ? 1 : 0, 1), bits.put(2, 2);  // final or not, own Huffman code
  bits.put(kLiterals - 257, 5);               // every literal and the end of the block
  bits.put(0, 5);                             // one distance code, never used (length 0)
  // The code lengths, each sent as itself in the code of code lengths.
  std::uint32_t cl_freq[19] = {};
  for (int v = 0; v < kLiterals; ++v) ++cl_freq[len[v]];
  ++cl_freq[0];  // the distance code's
  std::uint8_t cl_len[19];
  huffman_lengths(cl_freq, 19, 7, cl_len);
  std::uint32_t cl_code[19] = {};
  canonical_codes(cl_len, 19, cl_code);
  static constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  int sent = 19;
  while (sent > 4 && cl_len[kOrder[sent - 1]] == 0) --sent;
  bits.put(static_cast<std::uint32_t>(sent - 4), 4);
  for (int k = 0; k < sent; ++k) bits.put(cl_len[kOrder[k]], 3);
  for (int v = 0; v < kLiterals; ++v) bits.put(cl_code[len[v]], cl_len[len[v]]);
  bits.put(cl_code[0], cl_len[0]);

  std::uint32_t code[kLiterals] = {};
  canonical_codes(len, kLiterals, code);
  for (std::size_t i = 0; i < n; ++i) bits.put(code[in[i]], len[in[i]]);
  bits.put(code[kEnd], len[kEnd]);
  if (last) return bits.align();
  bits.put(0, 3);  // an empty stored block, not final
  std::uint8_t* p = out + bits.align();
  p[0] = 0, p[1] = 0, p[2] = 0xff, p[3] = 0xff;
  return static_cast<std::size_t>(p + 4 - out);
}

// Band k of the image, filtered and deflated into `band`.
void deflate_band(const Bitmap& image, const Layout& l, int k, Scratch& s, Band& band) {
  band = Band{};
  const int y0 = l.y0(k), y1 = l.y1(k);
  const std::size_t n = l.bytes(k);
  // One byte more: the RGB rows are written 4 bytes a pixel.
  std::uint8_t* const rows = Scratch::room(s.rows, s.rows_size, n + 1);
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = rows + static_cast<std::size_t>(y - y0) * l.stride;
    row[0] = !l.flat ? 2 : 0;
    pixel_row(image, l, y, row + 1);
  }
  if (!l.flat) {
    // Bottom row first, so that each row still has its raw neighbour above;
    // the band's top row takes the last row of the band before.
    for (int y = y1 - 1; y > y0; --y) {
      std::uint8_t* row = rows + static_cast<std::size_t>(y - y0) * l.stride + 1;
      up_filter(row, row - l.stride, l.pixel_bytes);
    }
    if (y0 > 0) {
      std::uint8_t* above = Scratch::room(s.above, s.above_size, l.pixel_bytes + 1);
      pixel_row(image, l, y0 - 1, above);
      up_filter(rows + 1, above, l.pixel_bytes);
    }
  }
  band.adler = checksum(rows, n);

  // A raw stream: the one zlib header and checksum are written around all bands.
  std::uint32_t counts[256];
  const bool runs = !l.flat && runs_suffice(rows, n, s.seen, counts);
  const bool last = k + 1 == l.bands;
  if (runs && l.grain == PngGrain::Literals) {
    std::uint8_t* out = Scratch::room(s.out, s.out_size, literals_bound(n));
    band.data.assign(out, out + deflate_literals(rows, n, counts, last, out));
    band.crc = crc32(0, band.data.data(), static_cast<uInt>(band.data.size()));
    band.ok = true;
    return;
  }
  z_stream* z = s.stream(l.flat ? kFlatLevel : 1, runs ? Z_RLE : Z_DEFAULT_STRATEGY);
  if (!z) return;
  std::size_t capacity = deflateBound(z, n) + 16;
  std::uint8_t* out = Scratch::room(s.out, s.out_size, capacity);
  z->next_in = rows;
  z->avail_in = static_cast<uInt>(n);
  // Every band but the last ends on a byte boundary without a final block,
  // so that the next band's blocks can follow it directly.
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  bool done = false;
  while (!done) {
    if (z->total_out == capacity) {
      std::unique_ptr<std::uint8_t[]> more(new std::uint8_t[capacity * 2]);
      std::memcpy(more.get(), out, capacity);
      s.out = std::move(more), s.out_size = capacity * 2, capacity *= 2;
      out = s.out.get();
    }
    z->next_out = out + z->total_out;
    z->avail_out = static_cast<uInt>(capacity - z->total_out);
    const int rc = deflate(z, flush);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    done = last ? rc == Z_STREAM_END : z->avail_out != 0;
  }
  if (!done) return;
  band.data.assign(out, out + z->total_out);
  band.crc = crc32(0, band.data.data(), static_cast<uInt>(band.data.size()));
  band.ok = true;
}

// Deflates the bands listed (all when `which` is empty), on the render threads.
bool deflate_bands(const Bitmap& image, const Layout& l, std::vector<Band>& bands,
                   const std::vector<int>& which) {
  ScratchPool pool;
  const int count = which.empty() ? l.bands : static_cast<int>(which.size());
  auto one = [&](int a) {
    const int k = which.empty() ? a : which[static_cast<std::size_t>(a)];
    std::unique_ptr<Scratch> s = pool.take();
    deflate_band(image, l, k, *s, bands[static_cast<std::size_t>(k)]);
    pool.give(std::move(s));
  };
  if (!which.empty()) {
    // The bands a change touched, one at a time to whichever thread is free.
    parallel_for(count, render_threads(), one);
  } else {
    // Bands map onto parallel_rows's rows, so that its rule for when threads pay off holds.
    const long long work = static_cast<long long>(l.r.w) * l.r.h;
    parallel_rows(0, count * kRowsPerBand, work, [&](int a, int b) {
      for (int k = (a + kRowsPerBand - 1) / kRowsPerBand; k < count && k * kRowsPerBand < b; ++k) one(k);
    });
  }
  for (int a = 0; a < count; ++a)
    if (!bands[static_cast<std::size_t>(which.empty() ? a : which[static_cast<std::size_t>(a)])].ok)
      return false;
  return true;
}

// The file: signature, header, the bands as IDAT chunks under one zlib stream, end.
std::vector<std::uint8_t> assemble(const Layout& l, const std::vector<Band>& bands) {
  std::size_t total = 8 + (12 + 13) + 12 + 2 + 4;
  for (const Band& b : bands) total += 12 + b.data.size();
  std::vector<std::uint8_t> out(total);
  std::uint8_t* p = out.data();
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::memcpy(p, kSignature, 8);
  p += 8;

  std::uint8_t* start = p + 4;
  p = begin_chunk(p, "IHDR", 13);
  p = put_be32(p, static_cast<std::uint32_t>(l.r.w));
  p = put_be32(p, static_cast<std::uint32_t>(l.r.h));
  *p++ = 8;                      // bits per channel
  *p++ = l.opaque ? 2 : 6;       // RGB or RGBA
  *p++ = 0, *p++ = 0, *p++ = 0;  // deflate, adaptive filters, not interlaced
  p = end_chunk(start, p);

  // zlib header for a 32 KiB window; the level bits only inform readers.
  unsigned header = (0x78u << 8) | ((l.flat ? 1u : 0u) << 6);
  header += 31 - header % 31;
  uLong adler = adler32(0, nullptr, 0);
  for (std::size_t k = 0; k < bands.size(); ++k) {
    const Band& b = bands[k];
    const bool first = k == 0, last = k + 1 == bands.size();
    adler =
        first ? b.adler : adler32_combine(adler, b.adler, static_cast<z_off_t>(l.bytes(static_cast<int>(k))));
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

}  // namespace

std::vector<std::uint8_t> encode_png(const Bitmap& image, IntRect r, PngGrain grain, std::string* error) {
  if (r.empty()) {
    refuse(error, "PNG: nothing to write (empty rectangle)");
    return {};
  }
  const Layout l(r, sum_survey(image, r, survey_rows(image, r)), grain);
  std::vector<Band> bands(static_cast<std::size_t>(l.bands));
  if (!deflate_bands(image, l, bands, {})) {
    refuse(error, "PNG encode: out of memory");
    return {};
  }
  return assemble(l, bands);
}

}  // namespace render::codec

namespace render {

struct PngEncodeCache::State {
  std::shared_ptr<const Bitmap> image;  // the pixels last encoded
  IntRect r;                            // and the rectangle
  std::vector<codec::RowSurvey> rows;   // the survey of its rows inside the image
  codec::Content content;
  PngGrain grain = PngGrain::Zlib;
  std::vector<codec::Band> bands;
};

PngEncodeCache::PngEncodeCache() = default;
PngEncodeCache::~PngEncodeCache() = default;
void PngEncodeCache::clear() { state.reset(); }

}  // namespace render

namespace render::codec {

std::vector<std::uint8_t> encode_png(std::shared_ptr<const Bitmap> image, IntRect r, PngEncodeCache& cache,
                                     std::string* error) {
  if (!image || r.empty()) {
    cache.clear();
    refuse(error, "PNG: nothing to write (empty rectangle)");
    return {};
  }
  std::unique_ptr<PngEncodeCache::State> was = std::move(cache.state);
  // What is kept counts only for the same rectangle of a picture of the same size.
  if (was && !(was->r == r && was->grain == cache.grain && was->image->width() == image->width() &&
               was->image->height() == image->height()))
    was.reset();

  // The rows of the rectangle (0 at its top) whose pixels changed; all without a cache.
  const IntRect in = inside(*image, r);
  std::vector<char> changed(static_cast<std::size_t>(r.h), was ? 0 : 1);
  std::vector<RowSurvey> rows;
  if (was) {
    rows = std::move(was->rows);
    if (was->image != image && !in.empty()) {
      // Each row is compared and surveyed on its own: any thread may take it.
      const Bitmap& old = *was->image;
      parallel_rows(in.y, in.y + in.h, static_cast<long long>(in.w) * in.h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
          const std::size_t row_bytes = static_cast<std::size_t>(in.w) * 4;
          if (std::memcmp(image->row(y) + in.x, old.row(y) + in.x, row_bytes) == 0) continue;
          changed[static_cast<std::size_t>(y - r.y)] = 1;
          rows[static_cast<std::size_t>(y - in.y)] = survey_row(image->row(y) + in.x, in.w);
        }
      });
    }
  } else {
    rows = survey_rows(*image, r);
  }
  const Content content = sum_survey(*image, r, rows);
  const Layout l(r, content, cache.grain);
  // Another survey makes other bands throughout.
  if (was && !(was->content == content)) was.reset(), std::fill(changed.begin(), changed.end(), 1);

  std::vector<Band> bands =
      was ? std::move(was->bands) : std::vector<Band>(static_cast<std::size_t>(l.bands));
  std::vector<int> redo;
  for (int k = 0; k < l.bands; ++k) {
    // Filtered rows take the row above into account: a change there counts too.
    const int from = l.flat ? l.y0(k) : std::max(l.y0(k) - 1, 0);
    if (std::any_of(changed.begin() + from, changed.begin() + l.y1(k), [](char c) { return c != 0; }))
      redo.push_back(k);
  }
  if (!redo.empty() && !deflate_bands(*image, l, bands, redo)) {
    refuse(error, "PNG encode: out of memory");
    return {};
  }
  std::vector<std::uint8_t> png = assemble(l, bands);
  auto kept = std::make_unique<PngEncodeCache::State>();
  kept->image = std::move(image), kept->r = r, kept->rows = std::move(rows), kept->content = content;
  kept->grain = cache.grain;
  kept->bands = std::move(bands);
  cache.state = std::move(kept);
  return png;
}

}  // namespace render::codec
