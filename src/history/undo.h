#pragma once
// Undo and redo of the work, component `history`: at the end of every frame
// it compares the work with the work at the last step's end, and once the
// user's input is at rest (no button or key down, no load or save bar open,
// no capture under way) a change becomes a step. So a drag from press to
// release, a held key or strip cell, a switch, a load or the colorizer's save
// each make one step, and timers and animation make none. Ctrl+Z undoes,
// Ctrl+Shift+Z and Ctrl+Y redo; on the touch variant a two-finger tap undoes
// and a three-finger tap redoes.

#include <functional>
#include <string>

#include "core/app.h"
#include "history/step_list.h"

namespace history {

// The words of the notices.
inline constexpr const char* kUndonePrefix = "Undone: ";
inline constexpr const char* kRedonePrefix = "Redone: ";
inline constexpr const char* kNothingToUndo = "Nothing to undo";
inline constexpr const char* kNothingToRedo = "Nothing to redo";

class Undo : public core::AppComponent {
 public:
  using AppComponent::AppComponent;

  double steps = 0;       // steps undo can take back (read by scripts)
  double redo_steps = 0;  // steps redo can do again
  std::string undo_name;  // name of the step undo would take back ("" when none)
  std::string redo_name;  // name of the step redo would do again

  // Takes the last step back / does the next one again, with its notice.
  void undo();
  void redo();
  // Whether undo and redo may act now: no dialog, text entry, load or save bar is open.
  bool may_act() const;

  // ---- For the record of the last work (recover/lastwork.h) ----
  // Called with the work after every step, undo and redo.
  std::function<void(const Work&)> on_settled;
  // Asked when undo finds no step to take back: true when it acted in its place.
  std::function<bool()> on_nothing_to_undo;
  // Names the next step, in place of the name its change would give.
  void name_next_step(std::string name) { m_next_name = std::move(name); }

  void on_create() override;
  void on_destroy() override;
  void on_key_pressed(int code) override;
  // The touch variant's finger taps, and its presses taken back by a second finger.
  void on_step() override;
  void on_draw() override {}
  void describe(engine::FieldList& out) override;

 private:
  // The end of the frame: a settled change of the work becomes a step.
  void frame_end();
  // No button or key of the work's is down and nothing is being loaded, saved or captured.
  bool input_at_rest() const;
  // A picture loaded again that a step holds already, pixel for pixel, takes
  // that step's pixels, so a file loaded twice is held once. True when one did.
  bool share_known_pixels(const Work& now);

  StepList m_list;
  Work m_settled;           // the work at the last step's end
  bool m_resettle = false;  // the work was just put back: take it as it stands at the frame's end
  std::string m_next_name;  // the next step's name, when it is given
};

}  // namespace history
