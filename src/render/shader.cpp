#include "render/shader.h"

#include <algorithm>
#include <cstdlib>

namespace render {

namespace {

// Tiles are square; a part is filled in whole tiles, so a picture dragged a
// pixel at a time gets a strip filled once every so many pixels.
constexpr int kTile = 64;

}  // namespace

PixelView Shader::Entry::view() const {
  if (part_pixels) return {part_pixels.get(), frame.w, frame.h, frame.w};
  return pixels;
}

PixelView Shader::filtered(const Bitmap& pixels, IntRect frame, std::uint64_t generation, double value,
                           IntRect need) {
  ++m_uses;
  for (auto& e : m_cache)
    if (e.generation == generation && e.frame == frame && e.value == value) {
      e.last_use = m_uses;
      if (e.part_pixels) fill_parts(e, pixels, need);
      return e.view();
    }
  // Two entries: one per layer. A result for the same pixels with another
  // value is stale once the value moved on (a user stepping the strength), so
  // it makes room first; the cache then holds at most one filtered copy per
  // picture and never more than two.
  constexpr std::size_t kEntries = 2;
  Entry* slot = nullptr;
  for (auto& e : m_cache)
    if (e.generation == generation && e.frame == frame) slot = &e;
  if (!slot && m_cache.size() < kEntries) slot = &m_cache.emplace_back();
  if (!slot) {
    slot = &m_cache[0];
    for (auto& e : m_cache)
      if (e.last_use < slot->last_use) slot = &e;
  }
  // The old result goes before the new one is made, so two never coexist; a
  // part-filled one of the same size passes its buffer on (its tiles are
  // marked undone), which spares the system handing out fresh pages each
  // time a held key steps the value.
  const bool reuse = slot->part_pixels && slot->frame.w == frame.w && slot->frame.h == frame.h;
  if (!reuse) slot->part_pixels.reset();
  slot->tile_done.clear();
  ++m_runs;
  slot->generation = generation;
  slot->frame = frame;
  slot->value = value;
  slot->last_use = m_uses;
  const std::size_t count = static_cast<std::size_t>(std::max(frame.w, 0)) * std::max(frame.h, 0);
  if (filters_parts() && count > 0) {
    slot->pixels = Bitmap();
    if (!reuse)
      slot->part_pixels.reset(static_cast<std::uint32_t*>(std::malloc(count * sizeof(std::uint32_t))));
    if (slot->part_pixels) {
      slot->tiles_x = (frame.w + kTile - 1) / kTile;
      slot->tile_done.assign(static_cast<std::size_t>(slot->tiles_x) * ((frame.h + kTile - 1) / kTile), 0);
      fill_parts(*slot, pixels, need);
      return slot->view();
    }
  }
  // The filters size their output and keep a buffer that fits; a picture of
  // one frame is filtered straight from its pixels, without a copy.
  if (frame == pixels.rect()) {
    apply(slot->pixels, pixels, value);
  } else {
    slot->pixels = Bitmap();  // free the old result before the copy is made
    const Bitmap in = pixels.copy_rect(frame);
    apply(slot->pixels, in, value);
  }
  m_pixels_filtered += count;
  return slot->view();
}

void Shader::fill_parts(Entry& e, const Bitmap& pixels, IntRect need) {
  const int x0 = std::max(need.x, 0), y0 = std::max(need.y, 0);
  const int x1 = std::min(need.x + need.w, e.frame.w), y1 = std::min(need.y + need.h, e.frame.h);
  if (x1 <= x0 || y1 <= y0) return;
  const int tx0 = x0 / kTile, tx1 = (x1 + kTile - 1) / kTile;
  const int ty0 = y0 / kTile, ty1 = (y1 + kTile - 1) / kTile;
  auto done = [&](int tx, int ty) -> std::uint8_t& {
    return e.tile_done[static_cast<std::size_t>(ty) * e.tiles_x + tx];
  };
  // The frame inside the picture's pixels, clipped as copy_rect would.
  const IntRect inside{std::max(e.frame.x, 0), std::max(e.frame.y, 0), 0, 0};
  const bool whole_inside = e.frame.x >= 0 && e.frame.y >= 0 && e.frame.x + e.frame.w <= pixels.width() &&
                            e.frame.y + e.frame.h <= pixels.height();
  Bitmap copy;  // a frame reaching past the picture: its pixels with the rest transparent
  if (!whole_inside) copy = pixels.copy_rect(e.frame);
  const PixelView in =
      whole_inside ? PixelView(pixels).sub({inside.x, inside.y, e.frame.w, e.frame.h}) : copy;
  const PixelSpan out(e.part_pixels.get(), e.frame.w, e.frame.h, e.frame.w);
  // Rows of tiles with the same missing run go together, so the usual cases
  // (all of a view at once, a strip that came into view) are one part each.
  int ty = ty0;
  while (ty < ty1) {
    int a = tx0;
    while (a < tx1 && done(a, ty)) ++a;
    if (a == tx1) {
      ++ty;
      continue;
    }
    int b = a;
    while (b < tx1 && !done(b, ty)) ++b;
    int ty_end = ty + 1;
    auto same_run = [&](int row) {
      for (int tx = a; tx < b; ++tx)
        if (done(tx, row)) return false;
      return (a == tx0 || done(a - 1, row)) && (b == tx1 || done(b, row));
    };
    while (ty_end < ty1 && same_run(ty_end)) ++ty_end;
    const int px0 = a * kTile, px1 = std::min(b * kTile, e.frame.w);
    const int py0 = ty * kTile, py1 = std::min(ty_end * kTile, e.frame.h);
    apply_rect(out, in, {px0, py0, px1 - px0, py1 - py0}, e.value);
    m_pixels_filtered += static_cast<std::uint64_t>(px1 - px0) * (py1 - py0);
    for (int r = ty; r < ty_end; ++r)
      for (int tx = a; tx < b; ++tx) done(tx, r) = 1;
    // The same row may have further runs further right.
  }
}

}  // namespace render
