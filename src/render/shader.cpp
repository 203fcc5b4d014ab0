#include "render/shader.h"

namespace render {

const Bitmap& Shader::filtered(const Picture& picture, int frame) {
  ++m_uses;
  for (auto& e : m_cache)
    if (e.generation == picture.generation() && e.frame == frame && e.value == m_value) {
      e.last_use = m_uses;
      return e.pixels;
    }
  constexpr std::size_t kEntries = 2;
  Entry* slot = nullptr;
  if (m_cache.size() < kEntries) {
    slot = &m_cache.emplace_back();
  } else {
    slot = &m_cache[0];
    for (auto& e : m_cache)
      if (e.last_use < slot->last_use) slot = &e;
  }
  Bitmap in = picture.bitmap().copy_rect(picture.frame_rect(frame));
  slot->pixels = Bitmap(in.width(), in.height());
  apply(slot->pixels, in);
  slot->generation = picture.generation();
  slot->frame = frame;
  slot->value = m_value;
  slot->last_use = m_uses;
  return slot->pixels;
}

}  // namespace render
