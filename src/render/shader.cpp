#include "render/shader.h"

namespace render {

const Bitmap& Shader::filtered(const Bitmap& pixels, IntRect frame, std::uint64_t generation, double value) {
  ++m_uses;
  for (auto& e : m_cache)
    if (e.generation == generation && e.frame == frame && e.value == value) {
      e.last_use = m_uses;
      return e.pixels;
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
  // The filters size their output and keep a buffer that fits; a picture of
  // one frame is filtered straight from its pixels, without a copy.
  if (frame == pixels.rect()) {
    apply(slot->pixels, pixels, value);
  } else {
    slot->pixels = Bitmap();  // free the old result before the copy is made
    const Bitmap in = pixels.copy_rect(frame);
    apply(slot->pixels, in, value);
  }
  ++m_runs;
  slot->generation = generation;
  slot->frame = frame;
  slot->value = value;
  slot->last_use = m_uses;
  return slot->pixels;
}

}  // namespace render
