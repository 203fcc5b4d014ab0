#pragma once
// The edit buttons `editpic1` (background) and `editpic2` (foreground): a
// press makes the button's layer the edited one, in every mode.

#include "core/app.h"
#include "engine/press_gate.h"

namespace loading {

// Everything that differs between the two edit buttons.
struct EditpicTwin {
  const char* name;  // component name
  double bfaoo;      // the edited layer the button chooses
};

extern const EditpicTwin kEditpic1;
extern const EditpicTwin kEditpic2;

class editpic : public core::AppComponent {
 public:
  // Timer slot: the rate guard.
  enum Timer : int { kGuardTimer = 0 };

  editpic(core::App& app, const EditpicTwin& twin) : AppComponent(app), m_twin(twin) {}

  double canclick = 1;  // 1: the button may act; 0 for 5 frames after it did

  void on_create() override;
  void on_step() override;
  void on_pointer_held(platform::MouseButton b) override;
  void on_timer(int n) override;
  void describe(engine::FieldList& out) override;

 private:
  const EditpicTwin& m_twin;
  engine::PressGate m_press;  // one action per click; a held press repeats after a delay
};

}  // namespace loading
