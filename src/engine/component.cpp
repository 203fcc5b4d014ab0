/*
 * Implements component timers, kept as absolute frame numbers, and the placement shared by drawing
 * and pointer tests.
 */
#include "engine/component.h"

#include "engine/engine.h"

namespace engine {

void Component::set_timer(int n, int frames) {
  if (n < 0 || n >= kTimerCount) return;
  // At frame 100, 5 frames store 105; timer() then reads 5, and 4 a frame later. 0 can mean unset
  // because a due frame is always above 0.
  m_due[n] = frames > 0 ? m_engine->frame() + frames : 0;
}

int Component::timer(int n) const {
  if (n < 0 || n >= kTimerCount || m_due[n] == 0) return -1;
  return static_cast<int>(m_due[n] - m_engine->frame());
}

render::PixelBox Component::bbox() const {
  if (!sprite) return {};
  render::Placement p{x, y, sprite->xorigin, sprite->yorigin, xscale, yscale, angle, alpha};
  return render::placed_box(sprite->frame_width(), sprite->frame_height(), p);
}

bool Component::covers(int px, int py) const {
  render::PixelBox b = bbox();
  // Both ends count, so a box with right < left covers nothing.
  return px >= b.left && px <= b.right && py >= b.top && py <= b.bottom;
}

void Component::draw_self() {
  if (!sprite) return;
  engine().renderer().draw_picture(*sprite, render::wrap_frame(image_index, sprite->frame_count()), x, y,
                                   xscale, yscale, angle, alpha);
}

}  // namespace engine
