/*
 * Keeps the undo history as one list with a cursor: steps before m_done can be undone, those from
 * it on redone. Recording cuts off the redo part, then drops the oldest steps to stay within the
 * limits.
 */
#include "history/step_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace history {

std::size_t StepList::held_bytes(const Work& now) const {
  std::vector<std::pair<const void*, std::size_t>> shown, held;
  now.pixels(shown);
  for (const Step& s : m_steps) {
    s.before.pixels(held);
    s.after.pixels(held);
  }
  std::size_t bytes = 0;
  // Buffers the current work also uses are left out, as dropping steps would not free them.
  for (const auto& [ptr, size] : held)
    if (std::none_of(shown.begin(), shown.end(), [p = ptr](const auto& s) { return s.first == p; }))
      bytes += size;
  return bytes;
}

std::shared_ptr<const render::Bitmap> StepList::same_pixels(const render::Bitmap& b) const {
  const std::size_t n = static_cast<std::size_t>(b.width()) * b.height();
  for (const Step& s : m_steps)
    for (const Work* w : {&s.before, &s.after})
      for (const PictureState* p : w->pictures()) {
        const auto& px = p->value.pixels();
        // Skips b itself; only another buffer of equal size is compared.
        if (!px || px.get() == &b || px->width() != b.width() || px->height() != b.height()) continue;
        if (n == 0 || std::memcmp(px->data(), b.data(), n * sizeof(std::uint32_t)) == 0) return px;
      }
  return nullptr;
}

void StepList::record(Step step, const Work& now) {
  // With 5 steps and m_done at 3, the last two go.
  m_steps.erase(m_steps.begin() + static_cast<std::ptrdiff_t>(m_done), m_steps.end());
  m_steps.push_back(std::move(step));
  // Even the new step is dropped if it alone exceeds the byte limit.
  while (m_steps.size() > m_max_steps || (!m_steps.empty() && held_bytes(now) > m_max_held_bytes))
    m_steps.pop_front();
  m_done = m_steps.size();
}

const Step* StepList::undo() {
  if (m_done == 0) return nullptr;
  return &m_steps[--m_done];
}

const Step* StepList::redo() {
  if (m_done == m_steps.size()) return nullptr;
  return &m_steps[m_done++];
}

}  // namespace history
