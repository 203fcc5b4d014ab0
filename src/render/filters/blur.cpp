// Gaussian ~ three cascaded box blurs per axis, box widths from sigma by
// P. Kovesi, "Fast Almost-Gaussian Filtering" (DICTA 2010); each box is a
// running sum, so the cost per pixel does not depend on sigma.
#include "render/filters/blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "render/filters/output.h"
#include "render/filters/simd.h"

namespace render::filters {

namespace {

// Between passes a channel is kept with 8 fractional bits (channel << 8), so
// six roundings in a row cost no visible precision. Running sums are exact
// uint32: at most 65280 * (2 * kMaxRadius + 1), which also fits an int32.
using Sample = std::uint16_t;
constexpr int kMaxRadius = 16000;

// The radii of the box passes that do something (radius 0 is the identity).
struct Boxes {
  int count = 0;
  int radius[3] = {};
};

Boxes box_radii(double sigma) {
  Boxes bx;
  if (!(sigma > 0)) return bx;
  // n boxes of widths wl and wu = wl + 2 (both odd), m of them wl, whose
  // variances add up to sigma^2 as closely as whole widths allow.
  constexpr int n = 3;
  const double s2 = std::min(sigma * sigma, 1e9);
  int wl = static_cast<int>(std::floor(std::sqrt(12 * s2 / n + 1)));
  if (wl % 2 == 0) --wl;
  const int m = std::clamp(static_cast<int>(std::lround(
                               (12 * s2 - n * double(wl) * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4))),
                           0, n);
  for (int i = 0; i < n; ++i) {
    const int r = std::min(((i < m ? wl : wl + 2) - 1) / 2, kMaxRadius);
    if (r > 0) bx.radius[bx.count++] = r;
  }
  return bx;
}

// sum / width, rounded. The float product is off by far less than half a
// step, and the same sum always gives the same sample.
inline Sample normalise(std::uint32_t sum, float inv_width) {
  return static_cast<Sample>(
      static_cast<std::int32_t>(static_cast<float>(static_cast<std::int32_t>(sum)) * inv_width + 0.5f));
}

inline float inverse_width(int radius) { return 1.0f / static_cast<float>(2 * radius + 1); }

// ---- Horizontal passes ------------------------------------------------------
// A running sum along a row is a chain, one pixel after the other, so the
// horizontal passes take kGroup rows side by side: the chain then carries
// 4 * kGroup samples per step, enough to fill vector registers. A group row
// holds, per column, the 4 samples (B, G, R, A memory order) of each of the
// rows; padded, column x sits at x + r and the border columns repeat r times
// on each side. The buffers (a few hundred KB) stay in cache.

constexpr int kGroup = 4;
constexpr int kLanes = 4 * kGroup;  // samples per column of a group

// One box pass of radius r over a padded group row `in` into n columns at `out`.
PICTAVINE_SIMD_BODY void box_row_body(const Sample* in, Sample* out, int n, int r) {
  const float inv = inverse_width(r);
  std::uint32_t acc[kLanes] = {};
  for (int k = 0; k < 2 * r; ++k)
    for (int c = 0; c < kLanes; ++c) acc[c] += in[kLanes * k + c];
  const Sample* add = in + kLanes * 2 * r;
  for (int x = 0; x < n; ++x, in += kLanes, add += kLanes, out += kLanes)
  // Left a loop, GCC vectorises it; fully unrolled it would stay scalar.
#pragma GCC unroll 1
    for (int c = 0; c < kLanes; ++c) {
      const std::uint32_t sum = acc[c] + add[c];
      out[c] = normalise(sum, inv);
      acc[c] = sum - in[c];
    }
}
constexpr simd::Kernel<box_row_body> box_row;

// Repeats the border columns of a group row of n columns padded by r.
void pad_row(Sample* padded, int n, int r) {
  const Sample* first = padded + kLanes * r;
  const Sample* last = padded + kLanes * (r + n - 1);
  for (int k = 0; k < r; ++k) {
    std::copy(first, first + kLanes, padded + kLanes * k);
    std::copy(last, last + kLanes, padded + kLanes * (r + n + k));
  }
}

// kGroup source rows -> their samples (channel << 8), column by column.
PICTAVINE_SIMD_BODY void unpack_rows_body(const std::uint32_t* const src[kGroup], Sample* group, int n) {
  for (int x = 0; x < n; ++x, group += kLanes)
    for (int g = 0; g < kGroup; ++g) {
      const std::uint32_t p = src[g][x];
      for (int c = 0; c < 4; ++c) group[4 * g + c] = static_cast<Sample>(((p >> (8 * c)) & 0xff) << 8);
    }
}
constexpr simd::Kernel<unpack_rows_body> unpack_rows;

// Row g of a group row -> a plain row of samples.
void split_row(const Sample* group, int g, Sample* out, int n) {
  for (int x = 0; x < n; ++x)
    for (int c = 0; c < 4; ++c) out[4 * x + c] = group[kLanes * x + 4 * g + c];
}

// Samples -> pixel words, rounding off the fraction.
PICTAVINE_SIMD_BODY void pack_row_body(const Sample* in, std::uint32_t* dst, int n) {
  for (int x = 0; x < n; ++x) {
    std::uint32_t p = 0;
    for (int c = 0; c < 4; ++c) p |= static_cast<std::uint32_t>((in[4 * x + c] + 128) >> 8) << (8 * c);
    dst[x] = p;
  }
}
constexpr simd::Kernel<pack_row_body> pack_row;

class RowBlur {
 public:
  RowBlur(int width, const Boxes& bx) : m_width(width), m_boxes(bx) {
    int pad = 0;
    for (int i = 0; i < bx.count; ++i) pad = std::max(pad, bx.radius[i]);
    m_a.resize(kLanes * (static_cast<std::size_t>(width) + 2 * pad));
    m_b.resize(m_a.size());
  }

  // All horizontal passes of kGroup source rows; out[g] receives row g
  // (width pixels of 4 samples, unpadded).
  void run(const std::uint32_t* const src[kGroup], Sample* const out[kGroup]) {
    const int n = m_width;
    Sample* a = m_a.data();
    Sample* b = m_b.data();
    unpack_rows(src, a + kLanes * m_boxes.radius[0], n);
    pad_row(a, n, m_boxes.radius[0]);
    for (int i = 0; i < m_boxes.count; ++i) {
      const int r = m_boxes.radius[i];
      const int r_next = i + 1 < m_boxes.count ? m_boxes.radius[i + 1] : 0;
      box_row(a, b + kLanes * r_next, n, r);
      pad_row(b, n, r_next);
      std::swap(a, b);
    }
    for (int g = 0; g < kGroup; ++g) split_row(a, g, out[g], n);
  }

 private:
  int m_width;
  Boxes m_boxes;
  std::vector<Sample> m_a, m_b;
};

// ---- Vertical passes ---------------------------------------------------------
// A vertical box pass keeps a whole row of running sums and moves down one row
// at a time: add the row entering the window, subtract the row leaving it. All
// memory access is along rows, and the inner loop runs over every sample of a
// row, so it vectorises. Its input rows live in a ring: the window, the row
// about to leave it, and the rows a group delivers ahead.

// The first output row: the whole window summed afresh.
PICTAVINE_SIMD_BODY void column_sum_body(std::uint32_t* acc, const Sample* row, std::size_t lanes) {
  for (std::size_t l = 0; l < lanes; ++l) acc[l] += row[l];
}
constexpr simd::Kernel<column_sum_body> column_sum;

// Every later row: one row in, one row out.
PICTAVINE_SIMD_BODY void column_step_body(std::uint32_t* acc, const Sample* add, const Sample* sub,
                                          Sample* out, std::size_t lanes, float inv) {
  for (std::size_t l = 0; l < lanes; ++l) {
    const std::uint32_t s = acc[l] + add[l] - sub[l];
    acc[l] = s;
    out[l] = normalise(s, inv);
  }
}
constexpr simd::Kernel<column_step_body> column_step;

class ColumnBox {
 public:
  // Produces output rows first..last of a picture `height` rows tall; expects
  // input rows in order starting at max(0, first - radius), up to `ahead`
  // rows before they are needed.
  ColumnBox(int radius, std::size_t lanes, int height, int first, int last, int ahead)
      : m_radius(radius),
        m_height(height),
        m_first(first),
        m_last(last),
        m_next(first),
        m_rows(2 * radius + 2 + ahead),
        m_lanes(lanes),
        m_inv(inverse_width(radius)),
        m_ring(lanes * m_rows),
        m_acc(lanes) {}

  // Where input row `row` goes.
  Sample* slot(int row) { return m_ring.data() + static_cast<std::size_t>(row % m_rows) * m_lanes; }
  // Whether the next output row is complete once input rows up to `newest` are in.
  bool ready(int newest) const {
    return m_next <= m_last && std::min(m_next + m_radius, m_height - 1) <= newest;
  }
  int next_row() const { return m_next; }

  // Writes the next output row to `out` and moves on.
  void emit(Sample* out) {
    const int j = m_next++;
    const int r = m_radius;
    if (j == m_first) {
      std::fill(m_acc.begin(), m_acc.end(), 0u);
      for (int i = j - r; i <= j + r; ++i)
        column_sum(m_acc.data(), slot(std::clamp(i, 0, m_height - 1)), m_lanes);
      // Nothing enters or leaves: step with the same row in and out.
      column_step(m_acc.data(), slot(j), slot(j), out, m_lanes, m_inv);
      return;
    }
    column_step(m_acc.data(), slot(std::min(j + r, m_height - 1)), slot(std::max(j - r - 1, 0)), out, m_lanes,
                m_inv);
  }

 private:
  int m_radius, m_height, m_first, m_last, m_next, m_rows;
  std::size_t m_lanes;
  float m_inv;
  std::vector<Sample> m_ring;
  std::vector<std::uint32_t> m_acc;
};

// Output rows y0..y1-1. The vertical running sums are started afresh at y0
// (reading the rows above it that they need), and sums are exact, so a band
// comes out the same however the picture is split.
class Band {
 public:
  Band(Bitmap& out, const Bitmap& in, const Boxes& bx, int y0, int y1)
      : m_out(out),
        m_in(in),
        m_rows(in.width(), bx),
        m_tmp(4 * static_cast<std::size_t>(in.width())),
        m_spare(m_tmp.size()) {
    const std::size_t lanes = m_tmp.size();
    const int height = in.height();
    int lo = y0, hi = y1 - 1;
    // From the last pass back to the first: the rows each one must produce.
    m_stages.reserve(bx.count);
    for (int i = bx.count - 1; i >= 0; --i) {
      const int r = bx.radius[i];
      m_stages.emplace(m_stages.begin(), r, lanes, height, lo, hi, i == 0 ? kGroup - 1 : 0);
      lo = std::max(0, lo - r);
      hi = std::min(height - 1, hi + r);
    }
    m_src_first = lo;
    m_src_last = hi;
  }

  void run() {
    for (int y = m_src_first; y <= m_src_last; y += kGroup) {
      // The last group may run past the rows needed: it repeats the last row
      // into a spare buffer.
      const std::uint32_t* src[kGroup];
      Sample* dst[kGroup];
      for (int g = 0; g < kGroup; ++g) {
        const bool real = y + g <= m_src_last;
        src[g] = m_in.row(real ? y + g : m_src_last);
        dst[g] = real ? m_stages[0].slot(y + g) : m_spare.data();
      }
      m_rows.run(src, dst);
      for (int g = 0; g < kGroup && y + g <= m_src_last; ++g) feed(0, y + g);
    }
  }

 private:
  // Input row `row` of vertical pass k is in place: emit what it completes.
  void feed(std::size_t k, int row) {
    ColumnBox& s = m_stages[k];
    while (s.ready(row)) {
      const int j = s.next_row();
      if (k + 1 < m_stages.size()) {
        s.emit(m_stages[k + 1].slot(j));
        feed(k + 1, j);
      } else {
        s.emit(m_tmp.data());
        pack_row(m_tmp.data(), m_out.row(j), m_in.width());
      }
    }
  }

  Bitmap& m_out;
  const Bitmap& m_in;
  RowBlur m_rows;
  std::vector<ColumnBox> m_stages;
  std::vector<Sample> m_tmp, m_spare;
  int m_src_first = 0, m_src_last = -1;
};

void blur_bands(Bitmap& out, const Bitmap& in, const Boxes& bx, int threads) {
  const int height = in.height();
  // A band must be tall enough to outweigh the rows it re-reads above it.
  const int bands = std::clamp(threads, 1, std::max(1, height / 128));
  std::vector<std::thread> workers;
  for (int b = 1; b < bands; ++b) {
    const int y0 = static_cast<int>(static_cast<long long>(height) * b / bands);
    const int y1 = static_cast<int>(static_cast<long long>(height) * (b + 1) / bands);
    workers.emplace_back([&out, &in, &bx, y0, y1] { Band(out, in, bx, y0, y1).run(); });
  }
  Band(out, in, bx, 0, static_cast<int>(static_cast<long long>(height) / bands)).run();
  for (auto& w : workers) w.join();
}

}  // namespace

double blur_sigma(int width, int height, double value) {
  const double v = std::isnan(value) ? 1000.0 : std::clamp(value, 100.0, 1000.0);
  return std::max({width, height, 0}) / v;
}

void blur(Bitmap& out, const Bitmap& in, double value, int threads) {
  if (&out == &in) {
    const Bitmap copy = in;
    return blur(out, copy, value, threads);
  }
  match_size(out, in);
  if (in.empty()) return;
  const Boxes bx = box_radii(blur_sigma(in.width(), in.height(), value));
  if (bx.count == 0) {
    out = in;
    return;
  }
  if (threads <= 0)
    threads = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  blur_bands(out, in, bx, threads);
}

}  // namespace render::filters
