#pragma once
// The steps that undo and redo walk: each step holds the work before and
// after it. The list is bounded: at most kMaxSteps steps, and at most
// kMaxHeldBytes of pictures that the work no longer shows; the oldest steps
// go first. A step recorded after an undo drops the steps that redo had.

#include <cstddef>
#include <deque>
#include <string>

#include "history/work.h"

namespace history {

struct Step {
  std::string name;  // e.g. "move background"
  Work before, after;
};

class StepList {
 public:
  static constexpr std::size_t kMaxSteps = 100;
  static constexpr std::size_t kMaxHeldBytes = std::size_t{512} << 20;

  // A list with the program's bounds, or others (tests).
  explicit StepList(std::size_t max_steps = kMaxSteps, std::size_t max_held_bytes = kMaxHeldBytes)
      : m_max_steps(max_steps), m_max_held_bytes(max_held_bytes) {}

  // Appends a step, dropping the redo steps, then the oldest steps while over
  // a bound; `now` is the work as it stands (its pictures are not counted).
  void record(Step step, const Work& now);
  // The step undo takes back, moved over to the redo side; nullptr when none.
  const Step* undo();
  // The step redo does again, moved back; nullptr when none.
  const Step* redo();

  std::size_t undo_count() const { return m_done; }
  // The step undo / redo would act on next, or nullptr.
  const Step* next_undo() const { return m_done > 0 ? &m_steps[m_done - 1] : nullptr; }
  const Step* next_redo() const { return m_done < m_steps.size() ? &m_steps[m_done] : nullptr; }
  std::size_t redo_count() const { return m_steps.size() - m_done; }
  // Pixels the steps hold that are the same as `b`, pixel for pixel; none when no step holds such.
  std::shared_ptr<const render::Bitmap> same_pixels(const render::Bitmap& b) const;
  // Bytes of the distinct pictures the steps hold that `now` does not.
  std::size_t held_bytes(const Work& now) const;

 private:
  std::size_t m_max_steps, m_max_held_bytes;
  std::deque<Step> m_steps;
  std::size_t m_done = 0;  // steps before this index are done; those from it may be redone
};

}  // namespace history
